#pragma once

#include "core/download/targetreservations.h"

#include <QtGlobal>
#include <array>

// Transfer bookkeeping shared by the scheduler and both transfer roads. Flags hold 0 / -1.
struct DownloadSession
{
    static constexpr int kSlotCount = 12;

    qint16 transferBusy = 0;
    // Row id each transfer slot works on (0: none): slot 1 for the single road, 1 to 6 for
    // the parallel road; slot 0 is never used. Ids stay valid while rows move.
    std::array<int, kSlotCount> slotItems{};
    // Seconds since midnight when the last transfer ended.
    float lastTransferTime = 0.0f;
    // Files rows of this run fill or delivered: two rows never share one.
    TargetReservations targets;
};
