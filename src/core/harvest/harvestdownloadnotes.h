#pragma once

#include <QObject>

class DownloadEngine;
class HarvestList;
struct TransferResult;

// Carries the end of a download back to the harvest row of the same address: a saved file
// gives the row its folder, file name, size and a state beginning with "成功" (so the open
// commands and "清除分析成功项" find it); a failed one gives a state holding "失败" (so
// "分析失败项" picks it again). Stops, re-queues and skips leave the row as it is.
class HarvestDownloadNotes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HarvestDownloadNotes)

public:
    static inline const QString SucceededText = QStringLiteral("成功下载");
    static inline const QString FailedText = QStringLiteral("下载失败");

    HarvestDownloadNotes(HarvestList& harvest, DownloadEngine& engine, QObject* parent = nullptr);

    // One transfer's end, while its row is still in the engine's list.
    void noteResult(const TransferResult& result);

signals:
    // A harvest row got the outcome of its download.
    void rowNoted(int row);

private:
    HarvestList& m_harvest;
    DownloadEngine& m_engine;
};
