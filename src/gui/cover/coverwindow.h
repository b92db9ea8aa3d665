#pragma once

#include "gui/platform/windowregistry.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class UpdateCheck;

// The cover window: start-up, the two roads of the program and the exit.
class fCover final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fCover)

public:
    explicit fCover(QWidget* parent = nullptr);

    // Runs the start-up sequence (the window's load).
    void load();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QTimer* Timer1 = nullptr;
    UpdateCheck* updateCheck = nullptr;

    // The cover of this run (nullptr before it is created or after exit).
    static fCover* current();

signals:
    // Timer1 has fired: the update check is due.
    void updateCheckDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openWorkWindow(WindowKey key);
    void runExitSequence();
};
