#pragma once

#include "core/base/systemfacts.h"
#include "gui/platform/windowregistry.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class UpdateCheck;

// The cover window: start-up, the two roads of the program and the exit.
class CoverWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CoverWindow)

public:
    explicit CoverWindow(QWidget* parent = nullptr);

    // Runs the start-up sequence (the window's load).
    void load();

    // The machine's facts, read by load() once the cover is on screen.
    // The options dialog changes the emulation name in them.
    const SystemFacts& systemFacts() const { return m_systemFacts; }
    SystemFacts& systemFacts() { return m_systemFacts; }
    // The check this cover starts; it keeps the newest version it found.
    const UpdateCheck& updateCheck() const { return *m_updateCheck; }
    // Opens one of the three work windows in the cover's place.
    void openWorkWindow(WindowKey key);

public slots:
    // Arms the start-up timer again, so the update check runs once more (the about box
    // asks for it when it closes).
    void scheduleUpdateCheck();

signals:
    // The start-up timer has fired: the update check is due.
    void updateCheckDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showNewerVersion(const QString& version);
    void runExitSequence();

    QLabel* m_picture = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_newVersionLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_wordToolButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QTimer* m_updateTimer = nullptr;
    UpdateCheck* m_updateCheck = nullptr;
    SystemFacts m_systemFacts;
};
