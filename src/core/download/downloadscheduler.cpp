#include "core/download/downloadscheduler.h"

#include "core/base/clock.h"
#include "core/download/downloadlist.h"
#include "core/download/downloadoptions.h"
#include "core/download/downloadrequeue.h"
#include "core/download/downloadsession.h"
#include "core/download/savetarget.h"
#include "core/download/transferroad.h"
#include "core/files/filetypedetection.h"
#include "core/files/fileutils.h"
#include "core/net/inetcontrol.h"

#include <cmath>

DownloadScheduler::DownloadScheduler(DownloadList& list, DownloadSession& session,
                                     const DownloadOptions& options, InetControl& inet,
                                     TransferRoad& single, TransferRoad& parallel, QObject* parent)
    : QObject(parent), m_list(list), m_session(session), m_options(options), m_inet(inet),
      m_single(single), m_parallel(parallel)
{
    m_tick.setInterval(1000);
    m_supervisor.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &DownloadScheduler::schedulerTick);
    // Rows start as soon as the downloads are switched on and as soon as a slot is free
    // again, not a tick later; the tick still retries what could not start then.
    m_soon.setSingleShot(true);
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, [this] {
        if (isRunning())
            schedulerTick();
    });
    connect(&m_single, &TransferRoad::finished, &m_soon, qOverload<>(&QTimer::start));
    connect(&m_parallel, &TransferRoad::finished, &m_soon, qOverload<>(&QTimer::start));
    connect(&m_supervisor, &QTimer::timeout, this, &DownloadScheduler::supervisorTick);
}

void DownloadScheduler::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running) {
        m_tick.start();
        m_soon.start();
    } else {
        m_tick.stop();
        m_soon.stop();
    }
    emit runningChanged(running);
}

int DownloadScheduler::slotCount() const
{
    return qBound(1, m_options.threadCount, kMaxSlots);
}

bool DownloadScheduler::anySlotLoaded(int upTo) const
{
    for (int k = 1; k <= upTo; ++k) {
        if (m_parallel.isBusy(k))
            return true;
    }
    return false;
}

void DownloadScheduler::startDownloads()
{
    setRunning(true);
}

void DownloadScheduler::stopAllDownloads()
{
    emit automaticOptionsCleared();
    m_inet.Cancel();
    setRunning(false);
    m_session.transferBusy = 0;
    m_single.stop(1);
    for (int k = 1; k <= kMaxSlots; ++k) {
        if (m_parallel.isBusy(k))
            m_parallel.stop(k);
    }
    for (int position = 1; position <= m_list.count(); ++position) {
        if (m_list.state(position) == DownloadState::Downloading) {
            m_list.setState(position, DownloadState::Failed);
            m_session.targets.release(m_list.idAt(position));
        }
    }
    m_session.transferBusy = 0;
}

TransferJob DownloadScheduler::jobFor(int position) const
{
    TransferJob job;
    job.rowId = m_list.idAt(position);
    job.addresses = m_list.addresses(position);
    job.folder = m_list.folder(position);
    job.name = m_list.name(position);
    job.type = m_list.type(position);
    job.referer = m_list.referer(position);
    job.proxyEnabled = m_options.proxyEnabled;
    job.proxyAddress = m_options.proxyAddress;
    job.proxyPort = m_options.proxyPort;
    job.maxFileSizeMB = m_options.maxFileSizeMB;
    job.duplicateRule = m_options.duplicateRule;
    return job;
}

int DownloadScheduler::takeNextRow(bool createFolders)
{
    for (int position = 1; position <= m_list.count(); ++position) {
        if (m_list.state(position) != DownloadState::Waiting)
            continue;
        const QString type = SavedNaming::legalType(m_list.type(position));
        m_list.setType(position, type);
        m_list.setName(position, SavedNaming::nameFittingType(
                                     FileUtils::legalFileName(m_list.name(position)), type));
        QString folder = m_list.folder(position);
        if (createFolders) {
            const QString created = FileUtils::createFolderPath(folder);
            if (!created.isEmpty())
                folder = created;
        }
        m_list.setFolder(position, SavedNaming::folderWithSeparator(folder));
        // Under the skip rule a row waits while another row fills the same file; once it
        // is there, the row is skipped.
        if (m_options.duplicateRule == DuplicateRule::Skip &&
            m_session.targets.filledByOther(m_list.fullPath(position), m_list.idAt(position)))
            continue;
        if (SavedNaming::needsDownload(m_list, position, m_options.duplicateRule))
            return position;
    }
    return 0;
}

void DownloadScheduler::startSingle()
{
    if (m_session.transferBusy)
        return;
    const int position = takeNextRow(false);
    if (position == 0)
        return;
    m_list.setState(position, DownloadState::Downloading);
    if (m_options.autoLocate)
        emit scrollToRow(position);
    m_list.clearProgressTexts(position);
    m_session.slotItems[1] = m_list.idAt(position);
    m_single.start(1, jobFor(position));
}

void DownloadScheduler::startInSlot(int k, int position, const QString& path)
{
    if (k < 1 || k > kMaxSlots || !m_list.isValidPosition(position))
        return;
    m_session.slotItems[size_t(k)] = m_list.idAt(position);
    m_list.setState(position, DownloadState::Downloading);
    if (m_options.autoLocate)
        emit scrollToRow(position);
    m_list.clearProgressTexts(position);
    TransferJob job = jobFor(position);
    job.targetPath = path;
    m_parallel.start(k, job);
}

void DownloadScheduler::startParallel()
{
    for (int k = 1; k <= slotCount(); ++k) {
        if (m_parallel.isBusy(k))
            continue;
        const int position = takeNextRow(true);
        if (position == 0)
            continue;
        m_list.setState(position, DownloadState::Downloading);
        const int rowId = m_list.idAt(position);
        const SaveTarget::Choice choice = SaveTarget::choose(
            m_list.folder(position), m_list.name(position), m_list.type(position),
            m_options.duplicateRule, m_session.targets, rowId);
        m_list.setName(position, choice.name);
        m_session.targets.reserve(rowId, choice.path);
        startInSlot(k, position, choice.path);
    }
}

void DownloadScheduler::schedulerTick()
{
    if (m_list.isEmpty()) {
        setRunning(false);
        return;
    }
    m_session.targets.prune([this](int rowId) { return m_list.positionOf(rowId) != 0; });
    const double now = Clock::instance().secondsSinceMidnight();
    // Without a pause the next row may start in the very moment the last one ended.
    if (m_options.pauseSeconds > 0 &&
        std::fabs(double(m_session.lastTransferTime) - now) <= m_options.pauseSeconds)
        return;
    if (m_options.method == 1)
        startSingle();
    else
        startParallel();
}

void DownloadScheduler::supervisorTick()
{
    if (m_list.allFinished()) {
        emit downloadAllEnabledChanged(true);
        if (isRunning()) {
            setRunning(false);
            emit soundWanted(102);
        }
    } else {
        emit downloadAllEnabledChanged(!isRunning());
    }

    if (m_options.method == 1) {
        if (!m_inet.StillExecuting() && !isRunning())
            m_session.transferBusy = 0;
    } else {
        m_session.transferBusy = anySlotLoaded(slotCount()) ? -1 : 0;
        if (!isRunning())
            m_session.transferBusy = 0;
    }

    emit summaryChanged();

    if (m_options.autoStart && m_list.untriedCount() >= 1)
        setRunning(true);

    if (m_options.autoRedownload && !isRunning()) {
        const int what = m_options.redownloadWhat;
        emit requeueWalk(true);
        if (what == 0 || what == 2)
            DownloadRequeue::requeueFailed(m_list);
        if (what == 1 || what == 2)
            DownloadRequeue::requeueWebPages(m_list);
        emit requeueWalk(false);
        setRunning(true);
    }

    if (m_options.stopOnFailures && errorAndPageCount() >= 5 && isRunning()) {
        setRunning(false);
        emit soundWanted(102);
    }
}

int DownloadScheduler::errorAndPageCount() const
{
    int count = 0;
    for (const DownloadItem& item : m_list.items()) {
        if (FileTypeDetection::isWebPageType(item.type, FileTypeDetection::XmlCounts::No) ||
            item.state == DownloadState::Failed)
            ++count;
    }
    return count;
}

bool DownloadScheduler::transferMayBeActive() const
{
    return anySlotLoaded(kMaxSlots) || m_inet.StillExecuting() || isRunning();
}

bool DownloadScheduler::workPending() const
{
    return m_inet.StillExecuting() || anySlotLoaded(kMaxSlots) || !m_list.allFinished() ||
           isRunning();
}

QString DownloadScheduler::methodLabel(int method)
{
    return QStringLiteral("下载方式：") + QString::number(method);
}

QString DownloadScheduler::unloadQuestion()
{
    return QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？");
}
