#pragma once

#include <QtGlobal>
#include <array>

// Transfer bookkeeping of the download window, shared by the scheduler and both transfer
// roads. Flags hold 0 / -1. Row positions are 1-based; 0 means no row.
struct DownloadSession
{
    static constexpr int kSlotCount = 12;

    qint16 transferBusy = 0;
    // Row each transfer slot works on: slot 1 for the single road, 1 to 6 for the
    // parallel road; slot 0 is never used. Valid only while rows keep their positions.
    std::array<qint16, kSlotCount> slotItems{};
    // Seconds since midnight when the last transfer ended.
    float lastTransferTime = 0.0f;
};
