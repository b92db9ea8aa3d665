/*
 * Opens addresses, files and folders through a replaceable Desktop, and asks the Prompter for a
 * folder. The free functions trim and check their input, turn it into a URL and pass it to
 * Desktop::instance(), which is the real desktop unless an override is installed.
 */
#include "services/shellhelpers.h"

#include "platform/prompter.h"
#include "services/fileutils.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

class RealDesktop final : public ShellHelpers::Desktop
{
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool showItemInFolder(const QString& filePath) override
    {
        // The freedesktop file-manager interface selects the item; a desktop without one
        // answers with an error.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
        // Blocks the calling thread for up to 3000 ms; a timeout or a missing service comes back
        // as an error message, so the result is false and the caller can fall back.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

ShellHelpers::Desktop* g_override = nullptr;

QUrl urlOf(const QString& pathOrAddress)
{
    const QString trimmed = pathOrAddress.trimmed();
    // Absolute paths are handled first so that they become file URLs; other text goes to
    // fromUserInput, which can add a missing scheme to a typed address.
    if (QFileInfo(trimmed).isAbsolute())
        return QUrl::fromLocalFile(trimmed);
    return QUrl::fromUserInput(trimmed);
}

} // namespace

namespace ShellHelpers {

Desktop& Desktop::instance()
{
    static RealDesktop real;
    return g_override ? *g_override : real;
}

void Desktop::setInstance(Desktop* desktop)
{
    // The pointer is not owned: reset it with nullptr before the installed object is destroyed.
    g_override = desktop;
}

void OpenUrl(const QString& address, bool /*useWindowList*/)
{
    if (address.trimmed().isEmpty())
        return;
    Desktop::instance().openUrl(urlOf(address));
}

void OpenFile(const QString& path)
{
    if (!FileUtils::FileExists(path)) {
        Prompt::error(QStringLiteral("文件不存在！"));
        return;
    }
    Desktop::instance().openUrl(QUrl::fromLocalFile(FileUtils::withSlashes(path.trimmed())));
}

bool OpenFolderAndSelect(const QString& path)
{
    const QString trimmed = FileUtils::withSlashes(path.trimmed());
    // A missing file ends here with false, before the desktop is asked for anything.
    if (!FileUtils::FileExists(trimmed))
        return false;
    const QFileInfo file(trimmed);
    Desktop& desktop = Desktop::instance();
    if (desktop.showItemInFolder(file.absoluteFilePath()))
        return true;
    // Without a file manager that selects items, the folder itself is the next best.
    return desktop.openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

void OpenFolder(const QString& folder)
{
    Desktop::instance().openUrl(QUrl::fromLocalFile(FileUtils::withSlashes(folder.trimmed())));
}

void OpenInBrowser(const QString& pathOrAddress)
{
    if (!pathOrAddress.trimmed().isEmpty())
        Desktop::instance().openUrl(urlOf(pathOrAddress));
}

QString BrowseForFolder(const QString& initial, const QString& title)
{
    const QString given = initial.trimmed();
    QString start = given.isEmpty() ? QStringLiteral("/") : FileUtils::withSlashes(given);
    // Searching from size - 2 skips a trailing slash, so the parent is found: "/home/a/docs/" has
    // 13 characters, the search starts at 11, finds the slash at 7 and leaves "/home/a/". For "/"
    // the start is -1, which Qt takes as the last character, so the root stays.
    const int cut = start.lastIndexOf(QLatin1Char('/'), start.size() - 2);
    if (cut >= 0)
        start = start.left(cut + 1);
    if (!FileUtils::FolderExists(start))
        start = QStringLiteral("/");
    QString chosen = Prompter::instance().pickFolder(title, start);
    // Cancelling falls back to the untrimmed initial text; if that is empty too, the result
    // becomes "/" below.
    if (chosen.isEmpty())
        chosen = initial;
    if (!chosen.endsWith(QLatin1Char('/')) && !chosen.endsWith(QLatin1Char('\\')))
        chosen += QLatin1Char('/');
    return chosen;
}

} // namespace ShellHelpers
