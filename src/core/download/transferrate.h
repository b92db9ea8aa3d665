#pragma once

#include <QtGlobal>
#include <array>

// The overall speed of the transfers: bytes counted into one-second buckets, the speed
// taken over the last few seconds so that it neither jumps with every piece nor lags far
// behind a change.
class TransferRate final
{
public:
    static constexpr int kWindowSeconds = 5;

    void add(qint64 bytes, qint64 nowMs);
    // Bytes per second over the window; 0 when nothing arrived in it.
    double bytesPerSecond(qint64 nowMs) const;
    void reset();

private:
    struct Bucket
    {
        qint64 second = -1;
        qint64 bytes = 0;
    };
    std::array<Bucket, kWindowSeconds + 1> m_buckets{};
    qint64 m_firstMs = -1;
};
