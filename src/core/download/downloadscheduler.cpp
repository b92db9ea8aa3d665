/*
 * Decides when waiting rows start downloading and over which of two transfer roads. While running,
 * schedulerTick() comes every second, and sooner through a zero-delay timer when downloads are
 * switched on, a transfer ends or a hold is lifted. It starts rows through startSingle() or
 * startParallel(); both let takeNextRow() settle name, type and folder, then mark the row and hand
 * a TransferJob to the road. A separate supervisor round updates the busy flag, stops a finished
 * run and applies automatic start and re-download. The session holds the state shared with the
 * transfers: slot rows, reserved target paths, busy flag and last transfer time.
 */
#include "core/download/downloadscheduler.h"

#include "core/base/clock.h"
#include "core/download/downloadlist.h"
#include "core/download/downloadoptions.h"
#include "core/download/downloadrequeue.h"
#include "core/download/downloadsession.h"
#include "core/download/retrypolicy.h"
#include "core/download/savetarget.h"
#include "core/download/transferroad.h"
#include "core/files/fileutils.h"
#include "core/net/inetcontrol.h"

#include <QSet>
#include <cmath>

DownloadScheduler::DownloadScheduler(DownloadList& list, DownloadSession& session,
                                     const DownloadOptions& options, InetControl& inet,
                                     TransferRoad& single, TransferRoad& parallel,
                                     const RetryPolicy& retries, QObject* parent)
    : QObject(parent), m_list(list), m_session(session), m_options(options), m_inet(inet),
      m_single(single), m_parallel(parallel), m_retries(retries)
{
    m_tick.setInterval(1000);
    m_supervisor.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &DownloadScheduler::schedulerTick);
    // Rows start as soon as the downloads are switched on and as soon as a slot is free
    // again, not a tick later; the tick still retries what could not start then.
    m_soon.setSingleShot(true);
    // Starting an already pending timer only restarts it, so several requests made before the
    // event loop turns lead to one extra tick.
    m_soon.setInterval(0);
    connect(&m_soon, &QTimer::timeout, this, [this] {
        // transferEnded() arms this timer without asking whether downloads are still on, so the
        // check has to be made here.
        if (isRunning())
            schedulerTick();
    });
    connect(&m_single, &TransferRoad::finished, this, [this] { m_singleInFlight = false; });
    connect(&m_supervisor, &QTimer::timeout, this, &DownloadScheduler::supervisorTick);
    // Files of rows that left the list no longer count as taken by a row of this run.
    connect(&m_list, &DownloadList::rowsRemoved, this, [this](const QList<int>& ids) {
        const QSet<int> gone(ids.cbegin(), ids.cend());
        m_session.targets.prune([&gone](int rowId) { return !gone.contains(rowId); });
    });
}

void DownloadScheduler::setRunning(bool running)
{
    // Repeated calls with the same value emit nothing, which lets the supervisor ask for a start
    // every second.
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
    // A thread count of 0 or less still gives one slot, and one above kMaxSlots is cut to it.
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
    // Comes first so that listeners can switch the automatic options off; with autoStart still
    // set, the next supervisor round could start the downloads again.
    emit automaticOptionsCleared();
    m_inet.Cancel();
    setRunning(false);
    m_session.transferBusy = 0;
    m_single.stop(1);
    // Goes up to kMaxSlots rather than slotCount(), because slots started before the thread count
    // was lowered may still be loaded.
    for (int k = 1; k <= kMaxSlots; ++k) {
        if (m_parallel.isBusy(k))
            m_parallel.stop(k);
    }
    if (m_list.countInState(DownloadState::Downloading) > 0) {
        const DownloadList::Batch batch(m_list);
        for (const DownloadItem& row : m_list.items()) {
            if (row.state != DownloadState::Downloading)
                continue;
            // Frees the reserved path, so that a failed row no longer blocks another row from
            // using the same file.
            m_session.targets.release(row.id);
            m_list.setState(row.id, DownloadState::Failed);
        }
    }
    m_session.transferBusy = 0;
}

void DownloadScheduler::transferEnded()
{
    if (stoppedForFailures())
        return;
    m_soon.start();
}

void DownloadScheduler::setHeld(bool held)
{
    m_held = held;
    if (!held && isRunning())
        m_soon.start();
}

bool DownloadScheduler::stoppedForFailures()
{
    // Not a mere query: at the fifth counted error or page it stops the run and asks for the
    // sound. Requiring a running scheduler keeps later calls from repeating the sound once
    // stopped.
    if (!m_options.stopOnFailures || errorAndPageCount() < 5 || !isRunning())
        return false;
    setRunning(false);
    emit soundWanted(102);
    return true;
}

TransferJob DownloadScheduler::jobFor(int rowId) const
{
    // The job takes the options as they are now, so it must be built after the name, type and
    // folder are settled. targetPath is left unset here; startInSlot() fills it for the parallel
    // road.
    const DownloadItem row = m_list.item(rowId);
    TransferJob job;
    job.rowId = row.id;
    job.addresses = row.addresses;
    job.folder = row.folder;
    job.name = row.name;
    job.type = row.type;
    job.referer = row.referer;
    job.proxyEnabled = m_options.proxyEnabled;
    job.proxyAddress = m_options.proxyAddress;
    job.proxyPort = m_options.proxyPort;
    job.maxFileSizeMB = m_options.maxFileSizeMB;
    job.duplicateRule = m_options.duplicateRule;
    return job;
}

bool DownloadScheduler::prepareRow(int rowId, bool createFolders)
{
    const DownloadItem row = m_list.item(rowId);
    const SavedNaming::Settled settled = SavedNaming::settle(row.name, row.type);
    m_list.setType(rowId, settled.type);
    m_list.setName(rowId, settled.name);
    QString folder = row.folder;
    if (createFolders) {
        // An empty result leaves the row's folder as it was.
        const QString created = FileUtils::createFolderPath(folder);
        if (!created.isEmpty())
            folder = created;
    }
    m_list.setFolder(rowId, SavedNaming::folderWithSeparator(folder));
    // The path is composed from the list, so type, name and folder have to be stored before this
    // call.
    const qint64 existing =
        SavedNaming::existingUnderSkipRule(m_list.fullPath(rowId), m_options.duplicateRule);
    // A length of 0 still counts as an existing file; only a negative value means the row has to
    // be downloaded. For a file of 1500 bytes, size and received both become "1500" and the row is
    // Completed without a transfer.
    if (existing < 0)
        return true;
    const QString length = QString::number(existing);
    m_list.setState(rowId, DownloadState::Completed);
    m_list.setSizeText(rowId, length);
    m_list.setReceivedText(rowId, length);
    m_list.setPercentText(rowId, QStringLiteral("已存在，跳过"));
    return false;
}

int DownloadScheduler::takeNextRow(bool createFolders)
{
    // Under the skip rule a row waits while another row fills the same file; once it is
    // there, the row is skipped.
    QSet<int> waitingForOther;
    // The lambda refers to the set itself, so rows added further down are passed over in the next
    // round. Each round that returns nothing either completes a row or adds one to the set, which
    // is what ends the loop.
    const auto usable = [&waitingForOther](int rowId) { return !waitingForOther.contains(rowId); };
    for (;;) {
        const int rowId = m_list.nextWaiting(usable);
        if (rowId == 0)
            return 0;
        if (!prepareRow(rowId, createFolders))
            continue;
        if (m_options.duplicateRule == DuplicateRule::Skip &&
            m_session.targets.filledByOther(m_list.fullPath(rowId), rowId)) {
            waitingForOther.insert(rowId);
            continue;
        }
        return rowId;
    }
}

void DownloadScheduler::markStarted(int rowId)
{
    // Takes the row out of Waiting before the next slot looks for work; otherwise two slots could
    // pick the same row.
    m_list.setState(rowId, DownloadState::Downloading);
    if (m_options.autoLocate)
        emit scrollToRow(rowId);
    m_list.clearProgressTexts(rowId);
    emit rowStarted(rowId);
}

void DownloadScheduler::startSingle()
{
    // Transfers of the other road, after a switch of the method, finish first.
    if (m_singleInFlight || anySlotLoaded(kMaxSlots))
        return;
    // The parallel road leaves the flag set when its last transfer ends; under method 1
    // nothing else would clear it while the scheduler runs.
    if (m_parallelSetBusy) {
        m_parallelSetBusy = false;
        m_session.transferBusy = 0;
    }
    if (m_single.isBusy(1))
        return;
    // This road does not create the folder while preparing the row; the parallel one does.
    const int rowId = takeNextRow(false);
    if (rowId == 0)
        return;
    markStarted(rowId);
    m_session.slotItems[1] = rowId;
    // Set before start(), because the finished signal clears it: if a transfer ended inside
    // start(), setting it afterwards would leave it true and block both roads.
    m_singleInFlight = true;
    m_single.start(1, jobFor(rowId));
}

void DownloadScheduler::startInSlot(int k, int rowId, const QString& path)
{
    if (k < 1 || k > kMaxSlots || !m_list.contains(rowId))
        return;
    m_session.slotItems[size_t(k)] = rowId;
    markStarted(rowId);
    TransferJob job = jobFor(rowId);
    job.targetPath = path;
    m_parallelSetBusy = true;
    m_parallel.start(k, job);
}

void DownloadScheduler::startParallel()
{
    // A transfer of the single road, after a switch of the method, finishes first.
    if (m_singleInFlight)
        return;
    // Slots above a lowered thread count get no new rows, but a transfer already running there
    // goes on to its end.
    for (int k = 1; k <= slotCount(); ++k) {
        if (m_parallel.isBusy(k))
            continue;
        // Asked again for every free slot, so a hold set while an earlier slot was being started
        // stops the rest at once.
        if (m_held)
            return;
        const int rowId = takeNextRow(true);
        if (rowId == 0)
            return;
        const SaveTarget::Choice choice =
            SaveTarget::choose(m_list.folder(rowId), m_list.name(rowId), m_list.type(rowId),
                               m_options.duplicateRule, m_session.targets, rowId);
        m_list.setName(rowId, choice.name);
        // Reserved before the loop goes on, because choose() receives the same targets and must
        // see this path as taken when it names the next slot's row.
        m_session.targets.reserve(rowId, choice.path);
        startInSlot(k, rowId, choice.path);
    }
}

void DownloadScheduler::schedulerTick()
{
    if (m_list.isEmpty()) {
        setRunning(false);
        return;
    }
    if (m_held || stoppedForFailures())
        return;
    // Both times count from midnight, hence the absolute difference below. With a pause of 5, a
    // transfer ended at 100 holds rows back up to and including 105. Ended at 86395 with now at 3,
    // the distance is 86392 and the next row may start; a signed difference would be negative and
    // block for most of the day.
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
            // Once stopped, the next round finds nothing running, so the sound is asked for once
            // per finished run.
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
        // The condition covers both checks: -1 when a slot in use or the single road is loaded,
        // otherwise 0. Under method 1 this round only clears the flag and does not set it.
        m_session.transferBusy = anySlotLoaded(slotCount()) || m_singleInFlight ? -1 : 0;
        if (!isRunning())
            m_session.transferBusy = 0;
    }

    emit summaryChanged();

    // Comes before the automatic re-download: if untried rows start the run here, the test below
    // fails and finished rows are not re-queued yet.
    if (m_options.autoStart && m_list.untriedCount() >= 1)
        setRunning(true);

    if (m_options.autoRedownload && !isRunning())
        requeueAutomatically();

    stoppedForFailures();
}

void DownloadScheduler::requeueAutomatically()
{
    const int what = m_options.redownloadWhat;
    // One reading serves both walks, so every row is judged against the same moment.
    const qint64 now = Clock::instance().monotonicMs();
    const auto allowed = [this, now](int rowId) { return m_retries.mayRequeue(rowId, now); };
    emit requeueWalk(true);
    // With 2 both walks run. Failed rows taken by the first are already Waiting and are not picked
    // again by the second.
    if (what == 0 || what == 2)
        DownloadRequeue::requeueFailed(m_list, allowed);
    if (what == 1 || what == 2)
        DownloadRequeue::requeueWebPages(m_list, allowed);
    emit requeueWalk(false);
    setRunning(true);
}

int DownloadScheduler::errorAndPageCount() const
{
    return m_list.errorAndPageCount();
}

bool DownloadScheduler::transferMayBeActive() const
{
    // Looks at the slots themselves instead of the session's busy flag, which the supervisor
    // clears as soon as the scheduler stops, even if a slot is still loaded.
    return anySlotLoaded(kMaxSlots) || m_inet.StillExecuting() || isRunning();
}

bool DownloadScheduler::workPending() const
{
    // Wider than transferMayBeActive(): unfinished rows count as pending even when nothing is
    // running.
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
