#pragma once

#include <QTreeView>

class DownloadList;

// The download list as the download window shows it: one line per row with the state picture
// before the name, striped, whole rows selected, nothing edited in place. The benchmarks'
// event loop probe shows the list in the same view, so what it measures is what a user sees.
class DownloadListView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadListView)

public:
    explicit DownloadListView(DownloadList& list, QWidget* parent = nullptr);

    // Columns as wide as their header and content, and the columns whose text grows during a
    // transfer (sizes, percent or the reason of a failure) wide enough for it from the start.
    void fitColumns();
};
