#include "platform/messageloop.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace MessageLoop {

void turn(int maxWaitMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (maxWaitMs > 0) {
        // A short nested loop sleeps in the event dispatcher instead of spinning,
        // while timers, sockets and window events still run.
        QEventLoop loop;
        QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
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
