/*
 * Checks a byte count against the job's limit; exactly 10,485,760 bytes still passes a limit of
 * 10.
 */
#include "core/download/transferjob.h"

bool TransferJob::exceedsSizeLimit(qint64 bytes) const
{
    constexpr double kMegabyte = 1024.0 * 1024.0;
    return bytes / kMegabyte > maxFileSizeMB;
}
