#include "core/download/downloadscheduler.h"

#include "core/download/downloadlist.h"
#include "core/download/downloadsession.h"
#include "core/download/singletransfer.h"
#include "core/download/paralleltransfer.h"
#include "core/base/clock.h"
#include "core/net/inetcontrol.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/files/fileutils.h"
#include "core/base/appstate.h"
#include "core/base/settingscatalogue.h"

#include <cmath>

using namespace SettingsCatalogue;

DownloadScheduler::DownloadScheduler(DownloadList& list, DownloadSession& session,
                                     InetControl& inet, SingleTransfer& single, QObject* parent)
    : QObject(parent), m_list(list), m_session(session), m_inet(inet), m_single(single)
{
    Timer_Down.setInterval(1000);
    Timer1.setInterval(1000);
    connect(&Timer_Down, &QTimer::timeout, this, &DownloadScheduler::schedulerTick);
    connect(&Timer1, &QTimer::timeout, this, &DownloadScheduler::supervisorTick);
}

void DownloadScheduler::setRunning(bool running)
{
    if (running == isRunning())
        return;
    if (running)
        Timer_Down.start();
    else
        Timer_Down.stop();
    emit runningChanged(running);
}

bool DownloadScheduler::slotIsLoaded(int k) const
{
    return slotLoaded && slotLoaded(k);
}

bool DownloadScheduler::anySlotLoaded(int upTo) const
{
    for (int k = 1; k <= upTo; ++k) {
        if (slotIsLoaded(k))
            return true;
    }
    return false;
}

DuplicateRule DownloadScheduler::currentRule() const
{
    return duplicateRule ? duplicateRule() : DuplicateRule::Rename;
}

void DownloadScheduler::sound(int number)
{
    if (sounds && playSound)
        playSound(number);
}

void DownloadScheduler::StartDownloads()
{
    setRunning(true);
}

void DownloadScheduler::StopAllDownloads()
{
    autoStart = false;
    autoRedownload = false;
    emit automaticOptionsCleared();
    m_inet.Cancel();
    setRunning(false);
    m_session.transferBusy = 0;
    m_inet.Cancel();
    for (int k = 1; k <= kMaxSlots; ++k) {
        if (slotIsLoaded(k) && unloadSlot)
            unloadSlot(k);
    }
    for (int position = 1; position <= m_list.count(); ++position) {
        if (m_list.state(position) == DownloadState::Downloading)
            m_list.setState(position, DownloadState::Failed);
    }
    m_session.transferBusy = 0;
}

int DownloadScheduler::takeNextRow(bool createFolders)
{
    const DuplicateRule rule = currentRule();
    for (int position = 1; position <= m_list.count(); ++position) {
        if (m_list.state(position) != DownloadState::Waiting)
            continue;
        m_list.setName(position, FileUtils::GetLegalFileName(m_list.name(position)));
        QString folder = m_list.folder(position);
        if (createFolders) {
            const QString created = FileUtils::CreateFolderPath(folder);
            if (!created.isEmpty())
                folder = created;
        }
        m_list.setFolder(position, SavedNaming::folderWithSeparator(folder));
        if (SavedNaming::确定是需要下载(m_list, position, rule))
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
    if (autoLocate)
        emit scrollToRow(position);
    m_list.clearProgressTexts(position);
    m_session.slotItems[1] = qint16(position);
    m_single.Inet下载当前文件(position);
}

void DownloadScheduler::startParallel()
{
    const int slotCount = qBound(1, threadCount, kMaxSlots);
    for (int k = 1; k <= slotCount; ++k) {
        if (slotIsLoaded(k))
            continue;
        const int position = takeNextRow(true);
        if (position == 0)
            continue;
        m_list.setState(position, DownloadState::Downloading);
        if (autoLocate)
            emit scrollToRow(position);
        QString newName;
        const QString path =
            SavedNaming::重命名保存路径(m_list.folder(position), m_list.name(position),
                                        m_list.type(position), currentRule(), &newName);
        m_list.setName(position, newName);
        m_session.slotItems[size_t(k)] = qint16(position);
        if (startSlot)
            startSlot(k, position, ParallelTransfer::选择url(m_list.addresses(position)), path);
    }
}

void DownloadScheduler::schedulerTick()
{
    if (m_list.isEmpty()) {
        setRunning(false);
        return;
    }
    const double now = Clock::instance().secondsSinceMidnight();
    if (std::fabs(double(m_session.lastTransferTime) - now) <= pauseSeconds)
        return;
    if (appState().downloadMethod == 1)
        startSingle();
    else
        startParallel();
}

void DownloadScheduler::supervisorTick()
{
    if (m_list.检测是否下载列表完毕()) {
        emit downloadAllEnabledChanged(true);
        if (isRunning()) {
            setRunning(false);
            sound(102);
        }
    } else {
        emit downloadAllEnabledChanged(!isRunning());
    }

    if (appState().downloadMethod == 1) {
        if (!m_inet.StillExecuting() && !isRunning())
            m_session.transferBusy = 0;
    } else {
        m_session.transferBusy = anySlotLoaded(qBound(1, threadCount, kMaxSlots)) ? -1 : 0;
        if (!isRunning())
            m_session.transferBusy = 0;
    }

    emit summaryChanged();

    if (autoStart && m_list.统计未下载项数目() >= 1)
        setRunning(true);

    if (autoRedownload && !isRunning()) {
        if ((redownloadWhat == 0 || redownloadWhat == 2) && redownloadFailed)
            redownloadFailed();
        if ((redownloadWhat == 1 || redownloadWhat == 2) && redownloadWebPages)
            redownloadWebPages();
        setRunning(true);
    }

    if (stopOnFailures && CountErrorAndPageItems() >= 5 && isRunning()) {
        setRunning(false);
        sound(102);
    }
}

int DownloadScheduler::CountErrorAndPageItems() const
{
    int count = 0;
    for (const DownloadItem& item : m_list.items()) {
        const QString type = item.type.toLower();
        if (type == QLatin1String("htm") || type == QLatin1String("html") ||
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
    return m_inet.StillExecuting() || anySlotLoaded(kMaxSlots) || !m_list.检测是否下载列表完毕() ||
           isRunning();
}

qint16 DownloadScheduler::switchDownloadMethod()
{
    appState().downloadMethod = appState().downloadMethod == 1 ? 2 : 1;
    return appState().downloadMethod;
}

QString DownloadScheduler::methodLabel(qint16 method)
{
    return QStringLiteral("下载方式：") + QString::number(method);
}

QString DownloadScheduler::unloadQuestion()
{
    return QStringLiteral("正在下载文件或者下载没有完成，要强制关闭窗口吗？");
}

int DownloadScheduler::load()
{
    AppState& state = appState();
    m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
    state.downloadMethod = readWholeNumber(DownloadMethod) == 1 ? 1 : 2;
    int threadIndex = 0;
    if (state.downloadMethod == 2)
        threadIndex = qBound(0, readWholeNumber(ThreadCount), kMaxSlots - 1);
    threadCount = threadIndex + 1;
    state.proxyAddress = readText(ProxyAddress);
    state.proxyPort = readText(ProxyPort);
    state.proxyEnabled = readFlag(ProxyEnabled);
    state.maxFileSizeMB = readDecimal(MaxFileSizeMB);
    pauseSeconds = 0;
    Timer1.start();
    return threadIndex;
}

bool DownloadScheduler::unload(DuplicateRule rule, int threadIndex)
{
    SavedNaming::storeRule(rule);
    writeNumber(DownloadMethod, appState().downloadMethod);
    if (workPending() && !Prompt::ask(unloadQuestion()))
        return false;
    Timer1.stop();
    setRunning(false);
    StopAllDownloads();
    m_inet.Cancel();
    writeNumber(ThreadCount, threadIndex);
    MessageLoop::turn(0);
    MessageLoop::turn(0);
    return true;
}
