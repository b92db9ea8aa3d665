#include "core/net/transferthread.h"

#include "core/net/sharedcookies.h"

#include <QCoreApplication>
#include <QThread>

namespace {
QThread* g_thread = nullptr;

void stopThread()
{
    if (!g_thread)
        return;
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
}
} // namespace

namespace TransferThread {

QThread* thread()
{
    if (!g_thread) {
        // The jar belongs to the application's thread; it must exist before a transfer
        // on this thread asks for it.
        SharedCookies::jar();
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("transfers"));
        g_thread->start();
        qAddPostRoutine(stopThread);
    }
    return g_thread;
}

} // namespace TransferThread
