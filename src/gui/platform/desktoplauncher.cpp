#include "gui/platform/desktoplauncher.h"

#include "core/base/desktop.h"
#include "core/base/desktopentry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSoundEffect>
#include <QUrl>

namespace {

bool showInFileManager(const QString& path)
{
    // The freedesktop file manager interface selects the item; not every desktop has it.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool openInTextEditor(const QString& path)
{
    // The editor starts from an argument list: nothing in the path reaches a shell.
    QStringList command = DesktopEntry::textEditorCommand(path);
    if (command.isEmpty()) {
        // No text editor on this desktop: the file's own handler is the nearest thing.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

QSoundEffect* soundEffect(const QString& path)
{
    static QHash<QString, QSoundEffect*> effects;
    QSoundEffect*& effect = effects[path];
    if (!effect) {
        effect = new QSoundEffect;
        effect->setSource(QUrl::fromLocalFile(path));
    }
    return effect;
}

bool launch(Shell::Action action, const QString& target)
{
    switch (action) {
    case Shell::Action::OpenAddress:
        return QDesktopServices::openUrl(QUrl::fromUserInput(target));
    case Shell::Action::OpenFile:
        return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    case Shell::Action::ShowInFolder:
        return showInFileManager(target);
    case Shell::Action::OpenInTextEditor:
        return openInTextEditor(target);
    case Shell::Action::PlaySound:
        soundEffect(target)->play();
        return true;
    }
    return false;
}

} // namespace

namespace DesktopLauncher {

void install()
{
    Shell::setLauncher(&launch);
}

} // namespace DesktopLauncher
