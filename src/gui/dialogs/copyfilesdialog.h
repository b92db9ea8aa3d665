#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// Copies the files its caller hands over into one destination folder, under one of five
// rules for names that already exist there. Remembers the folder and the rule in the
// settings and the folder in the shared folder history. Opened by the window registry as
// "Form_Copy_Move": the caller sets the property sourceFiles and the caption, then runs it.
class CopyFilesDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyFilesDialog)
    Q_PROPERTY(QStringList sourceFiles READ sourceFiles WRITE setSourceFiles)

public:
    explicit CopyFilesDialog(QWidget* parent = nullptr);

    QStringList sourceFiles() const { return m_sources; }
    void setSourceFiles(const QStringList& files) { m_sources = files; }

    // Starts a run, or stops the one going on (the start button's action).
    void run(bool showMessage = true);
    bool isRunning() const { return m_running; }

    void reject() override;
    void done(int result) override;

private:
    void browse();
    void stop();

    QStringList m_sources;
    bool m_running = false;
    bool m_closeAfterRun = false;
    QComboBox* m_folderCombo = nullptr;
    QPushButton* m_browseButton = nullptr;
    QButtonGroup* m_rules = nullptr;
    QLabel* m_currentFileLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
