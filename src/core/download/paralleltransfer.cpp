#include "core/download/paralleltransfer.h"

#include "core/download/downloadlist.h"
#include "core/download/downloadscheduler.h"
#include "core/download/downloadsession.h"
#include "core/files/filetypedetection.h"
#include "core/base/clock.h"
#include "core/net/downloader.h"

#include "core/base/desktop.h"
#include "core/base/appstate.h"
#include <QTimer>

namespace {
constexpr double kBytesPerMB = 1024.0 * 1024.0;

bool isWebPage(const QString& type)
{
    const QString lower = type.toLower();
    return lower == QLatin1String("htm") || lower == QLatin1String("html");
}
} // namespace

ParallelTransfer::ParallelTransfer(DownloadList& list, DownloadSession& session, QObject* parent)
    : QObject(parent), m_list(list), m_session(session)
{
    // The design-time element: present, never given a transfer.
    m_elements[0] = new Downloader(this);
}

ParallelTransfer::~ParallelTransfer()
{
    unloadAll();
}

QString ParallelTransfer::选择url(const QString& addresses)
{
    return addresses.section(QLatin1Char('|'), 0, 0);
}

QString ParallelTransfer::对调url(const QString& addresses)
{
    const QStringList parts = addresses.split(QLatin1Char('|'));
    if (parts.size() == 2)
        return parts[1] + QLatin1Char('|') + parts[0];
    if (parts.size() == 3)
        return parts[2] + QLatin1Char('|') + parts[0] + QLatin1Char('|') + parts[1];
    return addresses;
}

void ParallelTransfer::多线程下载(int k, int position, const QString& address, const QString& path)
{
    if (k < 1 || k > kSlotCount)
        return;
    unload(k);
    auto* element = new Downloader(this);
    m_elements[size_t(k)] = element;
    connect(element, &Downloader::DownloadProgress, this,
            [this, k](qint64 read, qint64 total) { onDownloadProgress(k, read, total); });
    connect(element, &Downloader::DownloadComplete, this,
            [this, k](qint64 read, qint64 total) { onDownloadComplete(k, read, total); });
    connect(element, &Downloader::DownloadError, this, [this, k] { onDownloadError(k); });

    m_session.transferBusy = -1;
    m_list.setState(position, DownloadState::Downloading);
    if (autoLocate)
        emit scrollToRow(position);
    m_list.clearProgressTexts(position);
    element->BeginDownload(address, path, m_list.referer(position));
}

void ParallelTransfer::attachTo(DownloadScheduler& scheduler)
{
    scheduler.slotLoaded = [this](int k) { return isLoaded(k); };
    scheduler.startSlot = [this](int k, int position, const QString& address, const QString& path) {
        多线程下载(k, position, address, path);
    };
    scheduler.unloadSlot = [this](int k) { unload(k); };
}

bool ParallelTransfer::isLoaded(int k) const
{
    return k >= 0 && k <= kSlotCount && m_elements[size_t(k)];
}

Downloader* ParallelTransfer::element(int k) const
{
    return isLoaded(k) ? m_elements[size_t(k)].data() : nullptr;
}

void ParallelTransfer::unload(int k)
{
    if (k < 1 || k > kSlotCount || !m_elements[size_t(k)])
        return;
    Downloader* element = m_elements[size_t(k)];
    m_elements[size_t(k)] = nullptr;
    element->disconnect(this);
    // Stop at once; the object itself goes once its own signal, if any, has returned.
    element->Timer1->stop();
    element->CancelAsyncRead();
    element->deleteLater();
}

void ParallelTransfer::unloadAll()
{
    for (int k = 1; k <= kSlotCount; ++k)
        unload(k);
}

int ParallelTransfer::CountDownloaderControls() const
{
    int count = 0;
    for (const auto& element : m_elements) {
        if (element)
            ++count;
    }
    return count;
}

int ParallelTransfer::rowOf(int k) const
{
    if (k < 1 || k >= int(m_session.slotItems.size()))
        return 0;
    const int position = m_session.slotItems[size_t(k)];
    return m_list.isValidPosition(position) ? position : 0;
}

void ParallelTransfer::showProgress(int position, qint64 bytesRead, qint64 bytesTotal)
{
    m_list.setSizeText(position, QString::number(bytesTotal));
    m_list.setReceivedText(position, QString::number(bytesRead));
    m_list.setPercentText(position,
                          QString::number(bytesRead * 100 / bytesTotal) + QLatin1Char('%'));
}

void ParallelTransfer::stampTransferEnd()
{
    m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
}

void ParallelTransfer::onDownloadProgress(int k, qint64 bytesRead, qint64 bytesTotal)
{
    const int position = rowOf(k);
    if (position == 0 || bytesTotal <= 0 || bytesTotal < bytesRead)
        return;
    showProgress(position, bytesRead, bytesTotal);
    if (bytesTotal / kBytesPerMB > appState().maxFileSizeMB) {
        m_list.setState(position, DownloadState::Completed);
        m_list.setPercentText(position, QStringLiteral("大文件，跳过"));
        stampTransferEnd();
        unload(k);
    }
}

void ParallelTransfer::onDownloadComplete(int k, qint64 bytesRead, qint64 bytesTotal)
{
    const int position = rowOf(k);
    if (position == 0)
        return;
    if (bytesTotal > 0 && bytesTotal >= bytesRead)
        showProgress(position, bytesRead, bytesTotal);
    m_list.setState(position, m_list.percentText(position) == QLatin1String("100%")
                                  ? DownloadState::Completed
                                  : DownloadState::Failed);
    unload(k);
    FileTypeDetection::CorrectFileType(m_list, position);
    emit panelText(2, QStringLiteral("完成下载:") + m_list.name(position));
    const bool webPage = isWebPage(m_list.type(position));
    if (sounds) {
        if (webPage)
            Shell::PlaySoundResource(101);
        if (m_list.state(position) == DownloadState::Failed)
            Shell::PlaySoundResource(103);
    }
    if (autoLogin && webPage && siteLogin)
        siteLogin();
    stampTransferEnd();
}

void ParallelTransfer::onDownloadError(int k)
{
    const int position = rowOf(k);
    if (position == 0)
        return;
    m_list.setState(position, DownloadState::Failed);
    unload(k);
    stampTransferEnd();
}
