/*
 * Supplies time to the program through one replaceable object. The system clock serves until
 * another is installed; that one is not owned and must outlive its use.
 */
#include "core/base/clock.h"

#include <QElapsedTimer>

namespace {
Clock* g_override = nullptr;
}

qint64 Clock::monotonicMs() const
{
    // Started once, at the first call, so readings count from then and are shared by all clocks.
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

RatedClock::RatedClock(double rate)
    : m_rate(rate > 0 ? rate : 1.0), m_startMs(Clock::monotonicMs()),
      m_start(QDateTime::currentDateTime())
{
}

qint64 RatedClock::monotonicMs() const
{
    // The qualified call reads real time; an unqualified one would call this override again
    // without end. At rate 10, 2 real seconds count as 20000 ms.
    return m_startMs + qint64(double(Clock::monotonicMs() - m_startMs) * m_rate);
}

QDateTime RatedClock::now() const
{
    // Built on the same scaled time, so date and monotonic readings advance together.
    return m_start.addMSecs(monotonicMs() - m_startMs);
}
