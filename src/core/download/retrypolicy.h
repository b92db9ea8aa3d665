#pragma once

#include <QHash>
#include <QtGlobal>

// When the automatic re-download may put a failed row back in the queue. A failure the
// server means for good (HTTP 404 and 410, and 403 after a fresh login) is never retried
// by itself; any other failure is retried after a pause that doubles with every failure
// of the row, from one second up to a minute. The re-download commands ignore all this.
class RetryPolicy final
{
public:
    static constexpr qint64 kFirstPauseMs = 1000;
    static constexpr qint64 kLongestPauseMs = 60000;

    static bool isPermanent(int httpStatus, bool afterFreshLogin);

    // A transfer of the row failed at nowMs.
    void failed(int rowId, int httpStatus, bool afterFreshLogin, qint64 nowMs);
    // The row got its file: its failures are forgotten.
    void succeeded(int rowId) { m_rows.remove(rowId); }
    void forget(int rowId) { m_rows.remove(rowId); }
    void clear() { m_rows.clear(); }

    bool permanent(int rowId) const { return m_rows.value(rowId).permanent; }
    // The pause before the row's next automatic attempt (0 for a row that never failed).
    qint64 pauseMs(int rowId) const;
    // True when the automatic re-download may take the row at nowMs.
    bool mayRequeue(int rowId, qint64 nowMs) const;

private:
    struct Entry
    {
        int failures = 0;
        qint64 failedAtMs = 0;
        bool permanent = false;
    };
    QHash<int, Entry> m_rows;
};
