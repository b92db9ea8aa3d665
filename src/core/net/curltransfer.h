#pragma once

#include "core/net/httptransfer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QNetworkCookie>
#include <QObject>

#include <curl/curl.h>

class CurlTransferJob;

// What an HttpTransfer and its job on the transfer thread share. The owner sets cancelled
// under the lock; the job writes body bytes only under the lock and never once it is set.
struct CurlTransferShared
{
    QMutex mutex;
    bool cancelled = false;
    CurlTransferJob* job = nullptr; // read and written on the transfer thread only
};

// One HttpTransfer's work on the transfer thread: an easy handle of the shared multi handle,
// one per hop of the redirects, writing the body where the request says.
class CurlTransferJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlTransferJob)

public:
    CurlTransferJob(const HttpRequest& request, std::shared_ptr<CurlTransferShared> shared);
    ~CurlTransferJob() override;

    // On the transfer thread.
    void begin();
    void cancel();
    void onDone(CURL* easy, CURLcode result);

signals:
    void answered(const HttpAnswer& answer);
    void progressed(qint64 bodyBytes);
    void finished(const HttpOutcome& outcome);

private:
    // Why the body of this hop is refused (the transfer then stops at once).
    enum class Stop {
        None,
        Redirect,
        LoginRound, // the proxy's 407 that libcurl answers with the login
        Restart,
        HttpError,
        Unfollowable,
        Unasked,
        Malformed,
        TooLarge,
        WriteFailed
    };

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self);
    static size_t onBodyBytes(char* data, size_t size, size_t count, void* self);
    void startHop();
    void headLine(const QByteArray& line);
    void headEnded();
    bool acceptRange();
    size_t body(const char* data, size_t size);
    bool openBodyFile(bool append);
    bool writeGathered(); // with the shared mutex held
    void reportProgress(bool now);
    bool droppedBeforeAnswer(CURLcode result) const;
    // The program's proxy turned its login down with 401 instead of 407 (tinyproxy does).
    bool proxyRefusedLogin() const;
    void followRedirect();
    QString failureText(CURLcode result) const;
    void end(HttpOutcome::Kind kind, const QString& reason);

    HttpRequest m_request;
    std::shared_ptr<CurlTransferShared> m_shared;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    bool m_added = false;
    bool m_ended = false;

    QByteArray m_url; // this hop's address, as sent
    QByteArray m_method;
    QByteArray m_postBody;
    int m_hops = 0;
    bool m_retried = false; // this address was asked again after a dropped connection
    bool m_askRange = false;

    HttpAnswer m_head; // the head being read
    QList<QNetworkCookie> m_cookies;
    bool m_final = false;       // m_head is the final answer
    bool m_errorAnswer = false; // the final answer is not 2xx
    Stop m_stop = Stop::None;
    qint64 m_swallowed = 0; // body bytes of a redirect dropped
    int m_loginRounds = 0;

    QFile m_file;
    QByteArray m_unwritten; // body bytes gathered for the next write to m_file
    QByteArray m_memory;
    qint64 m_bodyBytes = 0;
    int m_writeError = 0;
    QElapsedTimer m_sinceProgress;
};
