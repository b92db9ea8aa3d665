/*
 * Turns what the transfer roads report into row texts, states, sounds and a transfer rate. A
 * started row gets its login count and byte count noted; progress then updates the row and the
 * rate, and the final result passes through applyResult, which either puts the row back for a
 * login or writes the outcome, then informs the scheduler. The login count, the byte counts and
 * the hold on the scheduler are shared between these steps, so their order matters. Loading and
 * unloading the window bracket this with settings, supervision and cleanup.
 */
#include "core/download/downloadengine.h"

#include "core/base/clock.h"
#include "core/base/desktop.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/base/settingscatalogue.h"
#include "core/download/downloadrequeue.h"
#include "core/files/savednaming.h"

#include <QFile>
#include <QMetaMethod>

using namespace SettingsCatalogue;

DownloadEngine::DownloadEngine(QObject* parent) : DownloadEngine(nullptr, parent)
{
}

// Members are built in the order of their declaration, not of this list: m_session exists before
// the default ParallelTransfer takes it, and m_parallelRoad before it is cast and handed to the
// scheduler. For a road of another type the cast leaves m_parallel null.
DownloadEngine::DownloadEngine(std::unique_ptr<TransferRoad> parallelRoad, QObject* parent)
    : QObject(parent), m_options(DownloadOptions::fromSettings()),
      m_parallelRoad(parallelRoad ? std::move(parallelRoad)
                                  : std::make_unique<ParallelTransfer>(m_session)),
      m_parallel(qobject_cast<ParallelTransfer*>(m_parallelRoad.get())),
      m_scheduler(m_list, m_session, m_options, m_inet, m_single, *m_parallelRoad, m_retries)
{
    m_list.setDefaultFolder(m_options.saveFolder);
    connectRoad(m_single, Road::Single);
    connectRoad(*m_parallelRoad, Road::Parallel);
    connect(&m_scheduler, &DownloadScheduler::soundWanted, this, &DownloadEngine::playSound);
    connect(&m_scheduler, &DownloadScheduler::scrollToRow, this, &DownloadEngine::scrollToRow);
    // Snapshot for this run of the row: a login that ends later shows as a higher m_loginsEnded,
    // and its bytes are counted from zero.
    connect(&m_scheduler, &DownloadScheduler::rowStarted, this, [this](int rowId) {
        m_loginsAtStart.insert(rowId, m_loginsEnded);
        m_countedBytes.insert(rowId, 0);
    });
    connect(&m_scheduler, &DownloadScheduler::runningChanged, this, [this](bool running) {
        if (running)
            m_rate.reset();
    });
    // Goes through setOptions so that optionsChanged is emitted for the two cleared flags.
    connect(&m_scheduler, &DownloadScheduler::automaticOptionsCleared, this, [this] {
        DownloadOptions options = m_options;
        options.autoStart = false;
        options.autoRedownload = false;
        setOptions(options);
    });
    connect(&m_list, &DownloadList::rowsRemoved, this, [this](const QList<int>& ids) {
        for (const int id : ids) {
            m_retries.forget(id);
            m_loginRequeues.remove(id);
        }
    });
}

DownloadEngine::~DownloadEngine()
{
    // Stopping happens in the body, while the list, the session and the hashes that the result
    // slots use still exist.
    m_scheduler.stopAllDownloads();
}

const DownloadOptions& DownloadEngine::options() const
{
    return m_options;
}

// Listeners are told last, so a handler that calls options() already sees the new values.
void DownloadEngine::setOptions(const DownloadOptions& options)
{
    m_options = options;
    m_list.setDefaultFolder(m_options.saveFolder);
    emit optionsChanged();
}

int DownloadEngine::addRow(const DownloadList::NewRow& row)
{
    return m_list.add(row);
}

QList<int> DownloadEngine::addRows(const QVector<DownloadList::NewRow>& rows)
{
    return m_list.addAll(rows);
}

// Both roads feed the same slots; only the ending carries which road it came from, because
// applyResult announces the two differently.
void DownloadEngine::connectRoad(TransferRoad& road, Road which)
{
    connect(&road, &TransferRoad::targetChosen, this, &DownloadEngine::applyTarget);
    connect(&road, &TransferRoad::partOpened, &m_partFiles, &RowPartFiles::opened);
    connect(&road, &TransferRoad::progress, this, &DownloadEngine::applyProgress);
    connect(&road, &TransferRoad::finished, this, [this, which](const TransferResult& result) {
        // The part-file record sees the ending before applyResult, which can put the row back in
        // the queue and tells the scheduler to go on.
        m_partFiles.transferEnded(result);
        applyResult(result, which);
    });
    connect(&road, &TransferRoad::panelText, this, &DownloadEngine::panelText);
}

void DownloadEngine::applyTarget(int rowId, const QString& folder, const QString& name,
                                 const QString& type)
{
    m_list.setName(rowId, name);
    m_list.setFolder(rowId, folder);
    m_list.setType(rowId, type);
}

// A negative received count updates the size alone. The percentage is rounded down, so 2047 of
// 2048 bytes shows 99%, and 0% appears only when percentAtZero is set, which writeOutcome does and
// applyProgress does not.
void DownloadEngine::showCounts(int rowId, qint64 received, qint64 expected, bool percentAtZero)
{
    m_list.setSizeText(rowId, expected > 0 ? QString::number(expected) : QStringLiteral("未知"));
    if (received < 0)
        return;
    m_list.setReceivedText(rowId, QString::number(received));
    if (expected > 0 && (received > 0 || percentAtZero))
        m_list.setPercentText(rowId, QString::number(received * 100 / expected) + QLatin1Char('%'));
}

// Adds only the growth since the last report: 1000 and then 1500 add 1000 and 500. A figure that
// falls back to 200 adds nothing until 1500 is passed, and a row without an entry is not counted.
void DownloadEngine::countBytes(int rowId, qint64 received)
{
    const auto counted = m_countedBytes.find(rowId);
    if (counted == m_countedBytes.end() || received <= *counted)
        return;
    m_rate.add(received - *counted, Clock::instance().monotonicMs());
    *counted = received;
}

void DownloadEngine::applyProgress(const TransferProgress& progress)
{
    if (!m_list.contains(progress.rowId))
        return;
    countBytes(progress.rowId, progress.received);
    showCounts(progress.rowId, progress.received, progress.expected, false);
}

// The plain counts go in first so that the status branches, and after them the error text, can
// replace them with something more telling.
void DownloadEngine::writeOutcome(const TransferResult& result)
{
    const int id = result.rowId;
    if (result.bytesExpected > 0 && result.bytesReceived >= 0)
        showCounts(id, result.bytesReceived, result.bytesExpected, true);
    switch (result.status) {
    case TransferStatus::Completed:
        m_list.setState(id, DownloadState::Completed);
        if (result.bytesExpected < 0 && result.bytesReceived >= 0) {
            // No length was announced: what arrived is the whole file.
            m_list.setSizeText(id, QString::number(result.bytesReceived));
            m_list.setPercentText(id, QStringLiteral("100%"));
        }
        break;
    case TransferStatus::SkippedTooLarge:
        m_list.setState(id, DownloadState::Completed);
        m_list.setPercentText(id, QStringLiteral("大文件，跳过"));
        break;
    case TransferStatus::SkippedExisting: {
        // A negative count must not reach the row as its size, so it becomes 0.
        const QString length = QString::number(qMax<qint64>(0, result.bytesReceived));
        m_list.setState(id, DownloadState::Completed);
        m_list.setSizeText(id, length);
        m_list.setReceivedText(id, length);
        m_list.setPercentText(id, QStringLiteral("已存在，跳过"));
        break;
    }
    case TransferStatus::HttpError:
        m_list.setState(id, DownloadState::Failed);
        m_list.setPercentText(id, QStringLiteral("HTTP ") + QString::number(result.httpStatus));
        break;
    case TransferStatus::Broken:
        m_list.setSizeText(id, QStringLiteral("下载失败"));
        m_list.setState(id, DownloadState::Failed);
        break;
    case TransferStatus::Cancelled:
        m_list.setSizeText(id, QStringLiteral("下载取消"));
        m_list.setState(id, DownloadState::Failed);
        break;
    case TransferStatus::Unreplaceable: {
        const QString length = QString::number(result.bytesReceived);
        m_list.setState(id, DownloadState::Failed);
        m_list.setSizeText(id, length);
        m_list.setReceivedText(id, length);
        m_list.setPercentText(id, QStringLiteral("无法替换"));
        break;
    }
    case TransferStatus::NothingReceived:
        // Also wipes any counts written at the top of this method.
        m_list.clearProgressTexts(id);
        m_list.setState(id, DownloadState::Failed);
        break;
    case TransferStatus::Failed:
    case TransferStatus::Incomplete:
        m_list.setState(id, DownloadState::Failed);
        break;
    // applyResult handles this status itself and returns before calling here.
    case TransferStatus::Requeued:
        break;
    }
    // A failure says why in a few words where an HTTP status would show.
    if (!result.succeeded() && result.status != TransferStatus::HttpError &&
        result.status != TransferStatus::Unreplaceable && !result.errorText.isEmpty())
        m_list.setPercentText(id, result.errorText);
    // A result without a folder leaves the row's folder, name and type as they were.
    if (!result.folder.isEmpty()) {
        m_list.setFolder(id, result.folder);
        m_list.setName(id, result.savedName);
        m_list.setType(id, result.detectedType);
    }
}

// Example: rows A and B start at login count 0. A brings a page, is requeued and runs a login,
// which raises the count to 1. B's page then finds 0 < 1 and B is requeued without a second login.
// A restarts at count 1; if it brings a page again, no login has ended since and its requeue count
// is 1, so the result stands.
bool DownloadEngine::requeuedForLogin(const TransferResult& result)
{
    const bool refused = result.status == TransferStatus::HttpError && result.httpStatus == 403;
    // Without a listener on webPageArrived nobody would log in, and requeuing would only fetch the
    // same answer again.
    if (!m_options.autoLogin || !(result.webPage || refused) ||
        !isSignalConnected(QMetaMethod::fromSignal(&DownloadEngine::webPageArrived)))
        return false;
    const int id = result.rowId;
    // The fallback value makes a row without a start entry count as having seen no login.
    const bool loginSinceStart = m_loginsAtStart.value(id, m_loginsEnded) < m_loginsEnded;
    // A row that brings a page again right after a login of its own is a page after all,
    // and a refusal after a fresh login is final.
    if (!m_loginRunning && !loginSinceStart && m_loginRequeues.value(id) > 0)
        return false;
    ++m_loginRequeues[id];
    // The login page is not the file: it goes, and the row waits for the login.
    if (!result.folder.isEmpty())
        QFile::remove(SavedNaming::savedPath(SavedNaming::folderWithSeparator(result.folder),
                                             result.savedName, result.detectedType));
    DownloadRequeue::requeueRow(m_list, id);
    if (!m_loginRunning && !loginSinceStart)
        runLogin(id);
    return true;
}

// The handler does its login inside the emit. Results that arrive meanwhile see m_loginRunning and
// are requeued without starting another login, while the hold keeps the scheduler waiting.
void DownloadEngine::runLogin(int rowId)
{
    m_loginRunning = true;
    m_scheduler.setHeld(true);
    emit webPageArrived(rowId);
    // Raised before the hold is lifted, so that a row started afterwards records the new count and
    // does not take this login for a later one.
    ++m_loginsEnded;
    m_loginRunning = false;
    m_scheduler.setHeld(false);
}

// Order of an ending: free the target, drop unknown rows and hand-backs, count the last bytes,
// decide on a login, write the outcome, update the retries, then inform listeners and the
// scheduler. A row put back for a login skips the outcome, the transferEnded signal and the
// announcement.
void DownloadEngine::applyResult(const TransferResult& result, Road road)
{
    // The row no longer fills a file (one it delivered stays noted as its own).
    m_session.targets.release(result.rowId);
    const int id = result.rowId;
    if (!m_list.contains(id))
        return; // the row went while its transfer ran
    if (result.status == TransferStatus::Requeued) {
        m_list.setState(id, DownloadState::Waiting);
        m_list.setSizeText(id, QStringLiteral("等待重新下载"));
        return;
    }
    // The last bytes need the row's entry, so it is removed only afterwards; a late progress
    // report then adds nothing to the rate.
    countBytes(id, result.bytesReceived);
    m_countedBytes.remove(id);
    const bool loginFirst = requeuedForLogin(result);
    if (!loginFirst) {
        const DownloadList::Batch batch(m_list);
        writeOutcome(result);
    }
    // Taken only after requeuedForLogin, which looks up the same entry. Taken earlier, that lookup
    // would fall back to the current count and miss a login that ended during the transfer.
    const bool freshLogin = m_loginsAtStart.take(id) < m_loginsEnded;
    if (result.succeeded())
        m_retries.succeeded(id);
    else if (!loginFirst)
        m_retries.failed(id, result.httpStatus, freshLogin, Clock::instance().monotonicMs());
    m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
    if (!loginFirst)
        emit transferEnded(result);
    // Comes after the row state, the retry record and the last transfer time are up to date for
    // this ending.
    m_scheduler.transferEnded();
    if (loginFirst)
        return;

    // The single road announces every ending; the parallel road its completions and the
    // failures of an answer that came (not a time-out nor a skip).
    const bool announced = road == Road::Single || result.status == TransferStatus::Completed ||
                           result.status == TransferStatus::Incomplete ||
                           result.status == TransferStatus::Broken ||
                           result.status == TransferStatus::HttpError;
    if (!announced)
        return;
    emit panelText(2, QStringLiteral("完成下载:") + m_list.name(id));
    // The two checks are independent: a failed result that is also a web page asks for both
    // sounds.
    if (result.webPage)
        playSound(101);
    if (!result.succeeded())
        playSound(103);
}

void DownloadEngine::playSound(int number)
{
    if (!m_options.sounds)
        return;
    emit soundPlayed(number);
    Shell::playSoundResource(number);
}

// The options are applied in one go and the supervisor starts last, so it begins with the loaded
// values. A stored method other than 1 is read as 2.
int DownloadEngine::loadWindowSettings()
{
    m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
    DownloadOptions options = m_options;
    options.method = readWholeNumber(DownloadMethod) == 1 ? 1 : 2;
    int threadIndex = 0;
    // The setting is a zero-based index: 0 means one thread, and anything above kMaxSlots - 1 is
    // cut to it, giving kMaxSlots threads. Method 1 keeps index 0.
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
    // Supervision ends before the transfers are stopped, so that it does not act on rows that are
    // just being stopped.
    m_scheduler.stopSupervising();
    m_scheduler.stopAllDownloads();
    m_inet.Cancel();
    writeNumber(ThreadCount, threadIndex);
    // The loop turns before the list is emptied, because applyResult drops the outcome of a row
    // that is no longer listed.
    MessageLoop::turn(0);
    MessageLoop::turn(0);
    m_list.clear();
    m_retries.clear();
    return true;
}

int DownloadEngine::switchDownloadMethod()
{
    DownloadOptions options = m_options;
    options.method = options.method == 1 ? 2 : 1;
    setOptions(options);
    return options.method;
}

// A loaded element count of one still means idle. With a replacement road m_parallel is null and
// only the inet control is asked.
bool DownloadEngine::transferring() const
{
    return (m_parallel && m_parallel->loadedElementCount() > 1) || m_inet.StillExecuting();
}

// Example: at 50000 bytes per second, one running row lacks 200000 bytes, two finished rows total
// 200000 and three rows wait. That leaves 200000 + 3 * 100000 = 500000 bytes, shown as 48.8KB/s
// and 00:00:10.
QString DownloadEngine::rateText() const
{
    if (!m_scheduler.isRunning() || m_list.countInState(DownloadState::Downloading) == 0)
        return {};
    const double rate = m_rate.bytesPerSecond(Clock::instance().monotonicMs());
    if (rate <= 0)
        return {};
    QString text =
        QStringLiteral(" 速度:") + QString::number(rate / 1024.0, 'f', 1) + QStringLiteral("KB/s");
    // What is left: the running rows' missing bytes, and the waiting rows at the mean
    // size of the rows done so far.
    qint64 left = 0;
    qint64 doneBytes = 0;
    int done = 0;
    for (const DownloadItem& row : m_list.items()) {
        if (row.state == DownloadState::Downloading) {
            // A size text such as 未知 converts to 0, which would make the difference negative; the
            // row then adds nothing to the estimate.
            left += qMax<qint64>(0, row.sizeText.toLongLong() - row.receivedText.toLongLong());
        } else if (row.state == DownloadState::Completed && !row.sizeText.isEmpty()) {
            doneBytes += row.sizeText.toLongLong();
            ++done;
        }
    }
    // Without a finished row there is no mean size, so waiting rows are left out of the estimate
    // and the division by zero is avoided.
    if (done > 0)
        left += doneBytes / done * m_list.countInState(DownloadState::Waiting);
    // Adding 0.5 rounds to the nearest second; 3725 seconds then reads 01:02:05.
    const qint64 seconds = qint64(double(left) / rate + 0.5);
    return text + QStringLiteral(" 剩余时间:") +
           QStringLiteral("%1:%2:%3")
               .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
               .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
               .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString DownloadEngine::statusSummary() const
{
    return m_list.summaryText() + rateText();
}
