#include "core/download/downloadengine.h"

#include "core/base/clock.h"
#include "core/base/desktop.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/base/settingscatalogue.h"
#include "core/files/savednaming.h"

using namespace SettingsCatalogue;

DownloadEngine::DownloadEngine(QObject* parent) : DownloadEngine(nullptr, parent)
{
}

DownloadEngine::DownloadEngine(std::unique_ptr<TransferRoad> parallelRoad, QObject* parent)
    : QObject(parent), m_options(DownloadOptions::fromSettings()),
      m_parallelRoad(parallelRoad ? std::move(parallelRoad)
                                  : std::make_unique<ParallelTransfer>(m_session)),
      m_parallel(qobject_cast<ParallelTransfer*>(m_parallelRoad.get())),
      m_scheduler(m_list, m_session, m_options, m_inet, m_single, *m_parallelRoad)
{
    m_list.setDefaultFolder(m_options.saveFolder);
    connectRoad(m_single, Road::Single);
    connectRoad(*m_parallelRoad, Road::Parallel);
    connect(&m_scheduler, &DownloadScheduler::soundWanted, this, &DownloadEngine::playSound);
    connect(&m_scheduler, &DownloadScheduler::scrollToRow, this, &DownloadEngine::scrollToRow);
    connect(&m_scheduler, &DownloadScheduler::automaticOptionsCleared, this, [this] {
        DownloadOptions options = m_options;
        options.autoStart = false;
        options.autoRedownload = false;
        setOptions(options);
    });
}

DownloadEngine::~DownloadEngine()
{
    m_scheduler.stopAllDownloads();
}

const DownloadOptions& DownloadEngine::options() const
{
    return m_options;
}

void DownloadEngine::setOptions(const DownloadOptions& options)
{
    m_options = options;
    m_list.setDefaultFolder(m_options.saveFolder);
    emit optionsChanged();
}

void DownloadEngine::connectRoad(TransferRoad& road, Road which)
{
    connect(&road, &TransferRoad::targetChosen, this, &DownloadEngine::applyTarget);
    connect(&road, &TransferRoad::progress, this, &DownloadEngine::applyProgress);
    connect(&road, &TransferRoad::finished, this,
            [this, which](const TransferResult& result) { applyResult(result, which); });
    connect(&road, &TransferRoad::panelText, this, &DownloadEngine::panelText);
}

void DownloadEngine::applyTarget(int rowId, const QString& folder, const QString& name,
                                 const QString& type)
{
    const int position = m_list.positionOf(rowId);
    if (position == 0)
        return;
    m_list.setName(position, name);
    m_list.setFolder(position, folder);
    m_list.setType(position, type);
}

void DownloadEngine::showCounts(int position, qint64 received, qint64 expected, bool percentAtZero)
{
    m_list.setSizeText(position, expected > 0 ? QString::number(expected) : QStringLiteral("未知"));
    if (received < 0)
        return;
    m_list.setReceivedText(position, QString::number(received));
    if (expected > 0 && (received > 0 || percentAtZero))
        m_list.setPercentText(position,
                              QString::number(received * 100 / expected) + QLatin1Char('%'));
}

void DownloadEngine::applyProgress(const TransferProgress& progress)
{
    const int position = m_list.positionOf(progress.rowId);
    if (position == 0)
        return;
    showCounts(position, progress.received, progress.expected, false);
}

void DownloadEngine::applyResult(const TransferResult& result, Road road)
{
    // The row no longer fills a file (one it delivered stays noted as its own).
    m_session.targets.release(result.rowId);
    const int position = m_list.positionOf(result.rowId);
    if (position == 0)
        return; // the row went while its transfer ran
    if (result.status == TransferStatus::Requeued) {
        m_list.setState(position, DownloadState::Waiting);
        m_list.setSizeText(position, QStringLiteral("等待重新下载"));
        return;
    }

    if (result.bytesExpected > 0 && result.bytesReceived >= 0)
        showCounts(position, result.bytesReceived, result.bytesExpected, true);
    switch (result.status) {
    case TransferStatus::Completed:
        m_list.setState(position, DownloadState::Completed);
        if (result.bytesExpected < 0 && result.bytesReceived >= 0) {
            // No length was announced: what arrived is the whole file.
            m_list.setSizeText(position, QString::number(result.bytesReceived));
            m_list.setPercentText(position, QStringLiteral("100%"));
        }
        break;
    case TransferStatus::SkippedTooLarge:
        m_list.setState(position, DownloadState::Completed);
        m_list.setPercentText(position, QStringLiteral("大文件，跳过"));
        break;
    case TransferStatus::SkippedExisting: {
        const QString length = QString::number(qMax<qint64>(0, result.bytesReceived));
        m_list.setState(position, DownloadState::Completed);
        m_list.setSizeText(position, length);
        m_list.setReceivedText(position, length);
        m_list.setPercentText(position, QStringLiteral("已存在，跳过"));
        break;
    }
    case TransferStatus::HttpError:
        m_list.setState(position, DownloadState::Failed);
        m_list.setPercentText(position,
                              QStringLiteral("HTTP ") + QString::number(result.httpStatus));
        break;
    case TransferStatus::Broken:
        m_list.setSizeText(position, QStringLiteral("下载失败"));
        m_list.setState(position, DownloadState::Failed);
        break;
    case TransferStatus::Cancelled:
        m_list.setSizeText(position, QStringLiteral("下载取消"));
        m_list.setState(position, DownloadState::Failed);
        break;
    case TransferStatus::Unreplaceable: {
        const QString length = QString::number(result.bytesReceived);
        m_list.setState(position, DownloadState::Failed);
        m_list.setSizeText(position, length);
        m_list.setReceivedText(position, length);
        m_list.setPercentText(position, QStringLiteral("无法替换"));
        break;
    }
    case TransferStatus::NothingReceived:
        m_list.clearProgressTexts(position);
        m_list.setState(position, DownloadState::Failed);
        break;
    case TransferStatus::Failed:
    case TransferStatus::Incomplete:
        m_list.setState(position, DownloadState::Failed);
        break;
    case TransferStatus::Requeued:
        break;
    }
    // A failure says why in a few words where an HTTP status would show.
    if (!result.succeeded() && result.status != TransferStatus::HttpError &&
        result.status != TransferStatus::Unreplaceable && !result.errorText.isEmpty())
        m_list.setPercentText(position, result.errorText);
    if (!result.folder.isEmpty()) {
        m_list.setFolder(position, result.folder);
        m_list.setName(position, result.savedName);
        m_list.setType(position, result.detectedType);
    }
    m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
    emit transferEnded(result);

    // The single road announces every ending; the parallel road its completions and the
    // failures of an answer that came (not a time-out nor a skip).
    const bool announced = road == Road::Single || result.status == TransferStatus::Completed ||
                           result.status == TransferStatus::Incomplete ||
                           result.status == TransferStatus::Broken ||
                           result.status == TransferStatus::HttpError;
    if (!announced)
        return;
    emit panelText(2, QStringLiteral("完成下载:") + m_list.name(position));
    if (result.webPage)
        playSound(101);
    if (!result.succeeded())
        playSound(103);
    if (result.webPage && m_options.autoLogin)
        emit webPageArrived(result.rowId);
}

void DownloadEngine::playSound(int number)
{
    if (!m_options.sounds)
        return;
    emit soundPlayed(number);
    Shell::playSoundResource(number);
}

int DownloadEngine::loadWindowSettings()
{
    m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
    DownloadOptions options = m_options;
    options.method = readWholeNumber(DownloadMethod) == 1 ? 1 : 2;
    int threadIndex = 0;
    if (options.method == 2)
        threadIndex = qBound(0, readWholeNumber(ThreadCount), DownloadScheduler::kMaxSlots - 1);
    options.threadCount = threadIndex + 1;
    options.proxyAddress = readText(ProxyAddress);
    options.proxyPort = readText(ProxyPort);
    options.proxyEnabled = readFlag(ProxyEnabled) == 1;
    options.maxFileSizeMB = readDecimal(MaxFileSizeMB);
    options.pauseSeconds = 0;
    setOptions(options);
    m_scheduler.startSupervising();
    return threadIndex;
}

bool DownloadEngine::unloadWindow(int threadIndex)
{
    SavedNaming::storeRule(m_options.duplicateRule);
    writeNumber(DownloadMethod, m_options.method);
    if (m_scheduler.workPending() && !Prompt::ask(DownloadScheduler::unloadQuestion()))
        return false;
    m_scheduler.stopSupervising();
    m_scheduler.stopAllDownloads();
    m_inet.Cancel();
    writeNumber(ThreadCount, threadIndex);
    MessageLoop::turn(0);
    MessageLoop::turn(0);
    return true;
}

int DownloadEngine::switchDownloadMethod()
{
    DownloadOptions options = m_options;
    options.method = options.method == 1 ? 2 : 1;
    setOptions(options);
    return options.method;
}

bool DownloadEngine::transferring() const
{
    return (m_parallel && m_parallel->loadedElementCount() > 1) || m_inet.StillExecuting();
}
