/*
 * Declares a window that keeps its working parts and widgets as raw pointers, starting null, next
 * to flags that start false. fileList() hands one of those parts to outside callers, while
 * searching, filling the list and removing are private steps.
 */
#pragma once

#include <QMainWindow>

// Forward declarations suffice because the members are only pointers; code that calls into these
// classes has to include their own headers.
class HeaderRemoval;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class WordFileIconModel;
class WordFileList;
class WordFileSearch;

// The Word tool: finds .doc and .docx files in a folder, lists them, and has the
// header/footer component strip the listed, the selected or one picked file.
class WordToolWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WordToolWindow)

public:
    static constexpr const char* kWindowName = "FilesDeal";

    explicit WordToolWindow(QWidget* parent = nullptr);
    ~WordToolWindow() override;

    // Dereferences m_files without a check, so it must already be set; the reference is good only
    // while that list exists.
    WordFileList& fileList() { return *m_files; }

protected:
    // Qt delivers each close request here before the window closes; ignoring the event keeps it
    // open.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void search();
    // The struct keyword inside the parameter declares FoundFile in the global namespace, so its
    // definition isn't needed here.
    void fillList(const QList<struct FoundFile>& files);
    void runRemoval(bool selectedOnly);
    void removeSingleFile();
    void removeRows(bool selectedOnly);
    void chooseFolder();
    void showProgressPanel(const QString& text);
    void hideProgressPanel();
    void fitColumns();
    void updateCount();
    void setBusy(bool busy, bool searching = false);
    bool isBusy() const;
    void finishPendingClose();
    // Returns row numbers by value, a snapshot that doesn't follow later changes to the list.
    QList<int> selectedRows() const;

    WordFileList* m_files = nullptr;
    WordFileIconModel* m_iconModel = nullptr;
    WordFileSearch* m_search = nullptr;
    HeaderRemoval* m_removal = nullptr;

    QLineEdit* m_folderEdit = nullptr;
    QCheckBox* m_subfoldersCheck = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_singleFileButton = nullptr;
    QPushButton* m_stopRemovalButton = nullptr;
    QFrame* m_progressPanel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_requirementLabel = nullptr;
    QLabel* m_productLink = nullptr;
    QLabel* m_statusText = nullptr;
    QTreeView* m_list = nullptr;
    QTimer* m_requirementTimer = nullptr;
    QAction* m_showCurrentAction = nullptr;
    QList<QAction*> m_listActions; // the entries a running search or batch must not start
    bool m_closePending = false;
    bool m_singleFileRunning = false;
};
