#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

class CurlTransferJob;
class QSocketNotifier;
class QThread;

// The one libcurl multi handle, on the transfer thread: every HTTP transfer of the program
// runs here, driven by that thread's event loop (a notifier per socket and one timer, as
// libcurl asks for them). Transfers are added and removed only on this thread.
class CurlMulti final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CurlMulti)

public:
    // The multi handle (started with its thread on first use; ends with the application,
    // null from then on).
    static CurlMulti* instance();
    static QThread* thread();

    // On the transfer thread only.
    bool add(CURL* easy);
    void remove(CURL* easy);
    // Jobs still running when the application ends are deleted with the multi handle.
    void track(CurlTransferJob* job) { m_jobs.insert(job); }
    void untrack(CurlTransferJob* job) { m_jobs.remove(job); }

    ~CurlMulti() override;

private:
    CurlMulti();
    static int onSocketChange(CURL* easy, curl_socket_t socket, int what, void* self,
                              void* socketData);
    static int onTimerChange(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void reportDone();
    void shutDown();

    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    CURLM* m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QSet<CurlTransferJob*> m_jobs;

    friend void stopTransferThread();
};
