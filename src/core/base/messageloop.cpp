#include "core/base/messageloop.h"

#include "core/base/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace MessageLoop {

namespace {
QEventLoop* g_waiting = nullptr; // the innermost turn() that sleeps
bool g_woken = false;            // wake() came while events were being processed
} // namespace

void turn(int maxWaitMs)
{
    g_woken = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (maxWaitMs > 0 && !g_woken) {
        // A short nested loop sleeps in the event dispatcher instead of spinning,
        // while timers, sockets and window events still run.
        QEventLoop loop;
        QEventLoop* const outer = g_waiting;
        g_waiting = &loop;
        QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        g_waiting = outer;
    }
}

void wake()
{
    g_woken = true;
    if (g_waiting)
        g_waiting->quit();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const qint64 deadline = Clock::instance().monotonicMs() + timeoutMs;
    while (!done()) {
        if (Clock::instance().monotonicMs() >= deadline)
            return done();
        turn(10);
    }
    return true;
}

void pause(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace MessageLoop
