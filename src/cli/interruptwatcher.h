#pragma once

#include <QObject>

class QSocketNotifier;

// Turns Ctrl-C (SIGINT) and SIGTERM into a signal of the event loop, so that a command can
// stop its work in order (partial files removed) instead of dying in the middle of it.
class InterruptWatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterruptWatcher)

public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    // Puts the previous handling back.
    ~InterruptWatcher() override;

    // The first signal that arrived (0: none).
    int received() const { return m_received; }
    // The exit status a shell gives a command ended by that signal: 128 + its number.
    static int exitStatusFor(int signalNumber) { return 128 + signalNumber; }

signals:
    void interrupted(int signalNumber);

private:
    void onNotified();

    QSocketNotifier* m_notifier = nullptr;
    int m_received = 0;
};
