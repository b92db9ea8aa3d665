#include "core/net/curlmulti.h"

#include "core/net/curltransfer.h"
#include "core/net/sharedcookies.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <utility>

namespace {
QThread* g_thread = nullptr;
CurlMulti* g_multi = nullptr;
bool g_stopped = false;
} // namespace

// Ends the transfers and the thread while the application still exists, so nothing of the
// network stack is torn down behind the objects that use it.
void stopTransferThread()
{
    g_stopped = true;
    if (!g_thread)
        return;
    // Deleted on its own thread, with its notifiers, timer and the transfers left.
    QMetaObject::invokeMethod(
        g_multi, [] { delete g_multi; }, Qt::BlockingQueuedConnection);
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
    g_multi = nullptr;
}

CurlMulti* CurlMulti::instance()
{
    if (!g_multi && !g_stopped) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // The jar belongs to the application's thread; it must exist before a transfer on
        // the transfer thread asks for it.
        SharedCookies::jar();
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("transfers"));
        g_multi = new CurlMulti;
        g_multi->moveToThread(g_thread);
        g_multi->m_timer.moveToThread(g_thread);
        g_thread->start();
        qAddPostRoutine(stopTransferThread);
    }
    return g_multi;
}

QThread* CurlMulti::thread()
{
    instance();
    return g_thread;
}

CurlMulti::CurlMulti()
{
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocketChange);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimerChange);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    shutDown();
}

void CurlMulti::shutDown()
{
    if (!m_multi)
        return;
    // Transfers still running end as cancelled: their owners have gone or are going.
    const QSet<CurlTransferJob*> jobs = std::exchange(m_jobs, {});
    for (CurlTransferJob* job : jobs)
        delete job;
    for (Watch& watch : m_watches) {
        delete watch.read;
        delete watch.write;
    }
    m_watches.clear();
    m_timer.stop();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}

bool CurlMulti::add(CURL* easy)
{
    return m_multi && curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL* easy)
{
    if (m_multi)
        curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocketChange(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    static_cast<CurlMulti*>(self)->watchSocket(socket, what);
    return 0;
}

int CurlMulti::onTimerChange(CURLM*, long timeoutMs, void* self)
{
    auto* multi = static_cast<CurlMulti*>(self);
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(timeoutMs)); // 0: at the next turn, never from in here
    return 0;
}

void CurlMulti::watchSocket(curl_socket_t socket, int what)
{
    Watch& watch = m_watches[socket];
    const auto notifier = [this, socket](QSocketNotifier*& slot, QSocketNotifier::Type type,
                                         bool wanted, int event) {
        if (!wanted) {
            if (slot) {
                // It may be the notifier whose signal is being handled.
                slot->setEnabled(false);
                slot->deleteLater();
                slot = nullptr;
            }
            return;
        }
        if (!slot) {
            slot = new QSocketNotifier(socket, type, this);
            connect(slot, &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        slot->setEnabled(true);
    };
    const bool remove = what == CURL_POLL_REMOVE;
    notifier(watch.read, QSocketNotifier::Read,
             !remove && (what == CURL_POLL_IN || what == CURL_POLL_INOUT), CURL_CSELECT_IN);
    notifier(watch.write, QSocketNotifier::Write,
             !remove && (what == CURL_POLL_OUT || what == CURL_POLL_INOUT), CURL_CSELECT_OUT);
    if (remove)
        m_watches.remove(socket);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    if (!m_multi)
        return;
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    reportDone();
}

void CurlMulti::reportDone()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransferJob* job = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &job);
        if (job)
            job->onDone(easy, result);
    }
}
