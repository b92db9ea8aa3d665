#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

// Runs `step` on every turn of the event loop until it returns true or the deadline passes,
// so a test can act (answer a window, click a button) while a blocking command runs.
inline void whenReady(QObject* context, std::function<bool()> step, int deadlineMs = 30000)
{
    auto* timer = new QTimer(context);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, context, [timer, elapsed, step, deadlineMs] {
        if (step() || elapsed->elapsed() > deadlineMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}
