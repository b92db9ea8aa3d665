#include "core/base/clock.h"

#include <QElapsedTimer>

namespace {
Clock* g_override = nullptr;
}

qint64 Clock::monotonicMs() const
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

double Clock::secondsSinceMidnight() const
{
    const QTime t = now().time();
    return t.msecsSinceStartOfDay() / 1000.0;
}

Clock& Clock::instance()
{
    static Clock system;
    return g_override ? *g_override : system;
}

void Clock::setInstance(Clock* clock)
{
    g_override = clock;
}
