/*
 * Measures speed with a ring of one-second buckets, fed and read with millisecond times from the
 * caller. Old buckets are not cleared by a timer; add() overwrites them and bytesPerSecond()
 * ignores them.
 */
#include "core/download/transferrate.h"

void TransferRate::add(qint64 bytes, qint64 nowMs)
{
    if (bytes <= 0)
        return;
    if (m_firstMs < 0)
        m_firstMs = nowMs;
    const qint64 second = nowMs / 1000;
    Bucket& bucket = m_buckets[size_t(second % qint64(m_buckets.size()))];
    // Seconds 7 and 13 share index 1 of the six buckets, so the old count is dropped first.
    if (bucket.second != second)
        bucket = Bucket{second, 0};
    bucket.bytes += bytes;
}

double TransferRate::bytesPerSecond(qint64 nowMs) const
{
    if (m_firstMs < 0)
        return 0;
    const qint64 now = nowMs / 1000;
    qint64 bytes = 0;
    for (const Bucket& bucket : m_buckets) {
        if (bucket.second >= 0 && now - bucket.second < kWindowSeconds)
            bytes += bucket.bytes;
    }
    // A run younger than the window is measured over its own length.
    const double spanMs =
        qBound<double>(1000.0, double(nowMs - m_firstMs), kWindowSeconds * 1000.0);
    // The span is at least one second: 2,000 bytes after 500 ms read as 2,000 per second, not
    // 4,000.
    return bytes * 1000.0 / spanMs;
}

void TransferRate::reset()
{
    m_buckets = {};
    m_firstMs = -1;
}
