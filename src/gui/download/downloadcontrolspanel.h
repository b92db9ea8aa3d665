#pragma once

#include "core/files/savednaming.h"

#include <QWidget>

class DownloadScheduler;
class InetControl;
class SingleTransfer;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class fFileDownload;

// The download window's scheduler and single-transfer controls: download method, thread
// count, pause, automatic options, the duplicate rule, start and stop, and the type tools.
// Owns the transfer control Inet1, the single-transfer road and the scheduler, and binds
// them to the window.
class DownloadControls final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadControls)

public:
    explicit DownloadControls(fFileDownload* window);
    ~DownloadControls() override;

    InetControl* Inet1 = nullptr;
    SingleTransfer* single() const { return m_single; }
    DownloadScheduler* scheduler() const { return m_scheduler; }

    QLabel* Label7 = nullptr;
    QPushButton* Command26 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QComboBox* Combo4 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QCheckBox* Check6 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command31 = nullptr;
    QFrame* Shape1 = nullptr;
    QAction* menu下载全部 = nullptr;
    QAction* menu停止下载 = nullptr;
    QAction* menu自动定位到下载项 = nullptr;
    QAction* menu打开文件判断类型 = nullptr;
    QAction* menu检查并纠正磁盘文件类型 = nullptr;
    QAction* menu检查文件是否存在 = nullptr;

    // The rule of the selected option button.
    DuplicateRule selectedRule() const;
    // Label7 and Combo1 after the method changed (Command26 or the options dialog).
    void showMethod(qint16 method);

    // The window's load and unload steps of the scheduler; unload is false when the user
    // keeps the window open.
    void load();
    bool unload();

    void openFileAndShowType();
    void correctFileTypes();
    void checkFilesExist();

signals:
    // A transfer ended with a web page instead of the file (the automatic login hangs here).
    void webPageDownloaded(int position);

private:
    void buildControls();
    void buildMenus();
    void bindScheduler();
    void transferEnded(int position);

    fFileDownload* m_window;
    SingleTransfer* m_single = nullptr;
    DownloadScheduler* m_scheduler = nullptr;
};
