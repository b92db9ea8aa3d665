#pragma once

#include "core/files/savednaming.h"

#include <QString>
#include <QtGlobal>

// What a transfer road is asked to fetch: everything it needs, so that it never looks at
// the download list. The row id names the row the engine applies the answers to.
struct TransferJob
{
    int rowId = 0;
    QString addresses;  // one address or candidates joined by "|"; the first is fetched
    QString folder;     // target folder
    QString name;       // target name without extension
    QString type;       // target extension, or empty
    QString targetPath; // the full path when already chosen (the parallel road), else empty
    QString referer;
    bool proxyEnabled = false;
    QString proxyAddress;
    QString proxyPort;
    double maxFileSizeMB = 10;
    DuplicateRule duplicateRule = DuplicateRule::Rename;

    // True when a file of that many bytes is over the size limit.
    bool exceedsSizeLimit(qint64 bytes) const;
};

// Counts of a running transfer. A negative expected length means the server named none;
// a negative received count means nothing is to be shown yet.
struct TransferProgress
{
    int rowId = 0;
    qint64 received = -1;
    qint64 expected = -1;
};

// How a transfer ended.
enum class TransferStatus {
    Completed,       // the whole file is saved
    SkippedTooLarge, // over the size limit (announced, or reached without a length):
                     // nothing kept, the row counts as done
    Failed,          // no usable answer
    Broken,          // the body started and then broke off or stalled
    Cancelled,       // stopped by the stop command
    Unreplaceable,   // an old file of the same name could not be removed
    NothingReceived, // the whole-body fallback got nothing
    Incomplete,      // the body ended short of its announced length
    Requeued,        // the road was busy: the row waits for another turn
    HttpError,       // the server answered with an error status (4xx, 5xx)
    SkippedExisting, // skip rule: a file of the name it would get is already there
};

// The one answer of a transfer.
struct TransferResult
{
    int rowId = 0;
    TransferStatus status = TransferStatus::Failed;
    qint64 bytesReceived = -1; // negative: not counted
    qint64 bytesExpected = -1; // negative: not announced
    QString folder;            // where the file went (empty: unchanged)
    QString savedName;         // name the file was saved under (empty: unchanged)
    QString detectedType;      // extension the file ended with (empty: unchanged)
    QString errorText;         // what went wrong, when something did
    bool webPage = false;      // a web page came instead of the file
    int httpStatus = 0;        // the error status of HttpError

    bool succeeded() const
    {
        return status == TransferStatus::Completed || status == TransferStatus::SkippedTooLarge ||
               status == TransferStatus::SkippedExisting;
    }
};
