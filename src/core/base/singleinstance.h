#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One running copy per user profile: the first copy listens on a local socket, a later
// start finds it there, asks it to come to the front and ends. A socket file that a crashed
// copy left behind answers nobody, so it is removed and taken over.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // name: a socket name (placed in the temporary folder) or an absolute socket path.
    explicit SingleInstance(QString name, QObject* parent = nullptr);

    // The socket name of the copy that uses this profile folder: one per user and profile.
    static QString nameFor(const QString& profileFolder);

    // True when this process is the running copy from now on; false when another copy
    // answered (it has been asked to come to the front and this process should end).
    bool claim();

signals:
    // A later start asked this copy to come to the front.
    void activationRequested();

private:
    QString m_name;
    QLocalServer m_server;
};
