#pragma once

#include <QObject>

class DownloadEngine;
class QWebEngineDownloadRequest;
class QWebEngineProfile;

// Downloads the embedded browsers start (a download link, "Save link", the login panel's
// pages) become rows of the download engine, fetched with the browser's login and the page as
// referer, named and typed like harvested rows; the browser's own download is cancelled and
// the download window shows the row. "Save page" writes the page into the save folder.
class BrowserDownloads final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserDownloads)

public:
    BrowserDownloads(DownloadEngine& engine, QWebEngineProfile* profile, QObject* parent = nullptr);

    // One request of the profile.
    void take(QWebEngineDownloadRequest* request);

signals:
    // A page was saved (to that file) or could not be (empty path).
    void pageSaved(const QString& path);

private:
    void savePage(QWebEngineDownloadRequest* request);

    DownloadEngine& m_engine;
};
