/*
 * Takes the downloads a browser profile announces and decides who carries them out. Web addresses
 * are cancelled in the browser and handed to the program's own download list, which is then
 * started. Saving a page stays with the browser, under a folder and name chosen here, and its
 * outcome is reported by pageSaved.
 */
#include "gui/download/browserdownloads.h"

#include "core/download/downloadengine.h"
#include "core/download/downloadoptions.h"
#include "core/files/fileutils.h"
#include "core/harvest/harvestanalysis.h"
#include "gui/platform/windowregistry.h"

#include <QFileInfo>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

BrowserDownloads::BrowserDownloads(DownloadEngine& engine, QWebEngineProfile* profile,
                                   QObject* parent)
    : QObject(parent), m_engine(engine)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &BrowserDownloads::take);
}

void BrowserDownloads::take(QWebEngineDownloadRequest* request)
{
    // A request in another state has already been decided, so it is left alone.
    if (!request || request->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // Tested before the scheme, because a page save is the browser's work whatever the address is.
    if (request->isSavePageDownload()) {
        savePage(request);
        return;
    }
    const QUrl address = request->url();
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // A file the page made itself (data:, blob:) exists only inside the browser.
        request->cancel();
        return;
    }
    const QWebEnginePage* page = request->page();
    const QString referer = page ? page->url().toString() : QString();
    // The name is split at its last dot: "report.v2.docx" gives the base "report.v2" and the
    // suffix "docx".
    const QFileInfo suggested(request->suggestedFileName());
    // Address, referer and name have been copied by now; nothing below uses the request again.
    request->cancel();

    HarvestAnalysis::handOver(m_engine.list(), m_engine.options(), address.toString(),
                              suggested.completeBaseName(), suggested.suffix(), QString(), referer);
    // The window loads with the download options; the user asked for this file, so it starts
    // and the window comes to the front to show it.
    m_engine.requestShow(true);
    if (QWidget* window = WindowRegistry::find(WindowKey::Download)) {
        window->raise();
        window->activateWindow();
    }
    // Comes last, when the list already holds the new entry.
    m_engine.scheduler().startDownloads();
}

void BrowserDownloads::savePage(QWebEngineDownloadRequest* request)
{
    const QString folder = FileUtils::createFolderPath(m_engine.options().saveFolder);
    const QWebEnginePage* page = request->page();
    // The page title comes first, then the suggested name without its suffix, then a fixed word,
    // so the name is never empty.
    QString name = FileUtils::legalFileName(page ? page->title().trimmed() : QString());
    if (name.isEmpty())
        name = FileUtils::legalFileName(QFileInfo(request->suggestedFileName()).completeBaseName());
    if (name.isEmpty())
        name = QStringLiteral("网页");
    if (folder.isEmpty()) {
        request->cancel();
        emit pageSaved(QString());
        return;
    }
    const QString path =
        FileUtils::uniqueFileName(folder + QLatin1Char('/') + name + QStringLiteral(".htm"));
    request->setSavePageFormat(QWebEngineDownloadRequest::SingleHtmlSaveFormat);
    request->setDownloadDirectory(folder);
    request->setDownloadFileName(QFileInfo(path).fileName());
    // Connected before accept() so that the end can't be missed. A save that finishes in a state
    // other than completed reports an empty path, like the missing folder above.
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, path] {
        emit pageSaved(
            request->state() == QWebEngineDownloadRequest::DownloadCompleted ? path : QString());
    });
    request->accept();
}
