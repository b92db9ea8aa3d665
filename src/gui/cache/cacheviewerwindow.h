#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// The browser cache viewer ("fIEcache" in the window registry): lists the entries of the
// current user's browser cache with their local files, or every file of the program's
// cache folders of all users; deletes rows, copies their files through the copy dialog,
// and clears the whole cache.
class CacheViewerWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CacheViewerWindow)

public:
    enum Column { UrlColumn, TypeColumn, SizeColumn, PathColumn };

    explicit CacheViewerWindow(QWidget* parent = nullptr);

    // "查看我的缓存", "查看所有用户缓存", "删除所选文件", "全部删除", "复制选中...".
    void listOwnCache();
    void listAllUsersCaches();
    void deleteSelected();
    void deleteAll();
    void copySelected();

    // The view last listed: "我的缓存", "所有缓存" or empty.
    QString viewTag() const { return m_viewTag; }

    // Deletes a file even when it is read-only; errors are ignored.
    static void forceDelete(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void deleteRows(bool selectedOnly);
    void removeEmptyFolders();
    void sortByColumn(int column);
    void showCount(bool complete);

    QString m_viewTag;
    QStringList m_folders; // every folder below the listed cache folders
    int m_sortColumn = -1;
    bool m_descending = false;
    QTreeWidget* m_cacheList = nullptr;
    QTreeWidget* m_usersList = nullptr;
    QTreeWidget* m_foldersList = nullptr;
    QLabel* m_countLabel = nullptr;
};
