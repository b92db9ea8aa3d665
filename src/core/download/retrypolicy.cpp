/*
 * Keeps the failures of each row and answers from them when the automatic re-download may take it.
 * Callers pass the time, which must come from one clock because it is subtracted.
 */
#include "core/download/retrypolicy.h"

bool RetryPolicy::isPermanent(int httpStatus, bool afterFreshLogin)
{
    return httpStatus == 404 || httpStatus == 410 || (httpStatus == 403 && afterFreshLogin);
}

void RetryPolicy::failed(int rowId, int httpStatus, bool afterFreshLogin, qint64 nowMs)
{
    Entry& entry = m_rows[rowId];
    ++entry.failures;
    entry.failedAtMs = nowMs;
    // The latest failure alone decides: a 500 after a 404 makes the row retryable again.
    entry.permanent = isPermanent(httpStatus, afterFreshLogin);
}

qint64 RetryPolicy::pauseMs(int rowId) const
{
    const int failures = m_rows.value(rowId).failures;
    if (failures <= 0)
        return 0;
    // One failure gives 1000 ms, two give 2000, six give 32000; the seventh reaches 64000 and is
    // cut to 60000. The loop ends there, so many failures can't overflow.
    qint64 pause = kFirstPauseMs;
    for (int i = 1; i < failures && pause < kLongestPauseMs; ++i)
        pause *= 2;
    return qMin(pause, kLongestPauseMs);
}

bool RetryPolicy::mayRequeue(int rowId, qint64 nowMs) const
{
    const auto found = m_rows.constFind(rowId);
    if (found == m_rows.constEnd())
        return true;
    return !found->permanent && nowMs - found->failedAtMs >= pauseMs(rowId);
}
