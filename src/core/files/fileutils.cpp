#include "core/files/fileutils.h"

#include "core/base/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace FileUtils {

namespace {
const QString& badFolderMessage()
{
    static const QString text = QStringLiteral("文件夹名称有误！不能创建文件夹！");
    return text;
}

// Any entry of that name, folder or dangling link included: a free name must be creatable.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString withTrailingSlash(const QString& folder)
{
    const QString slashed = withSlashes(folder);
    return slashed.endsWith(QLatin1Char('/')) ? slashed : slashed + QLatin1Char('/');
}

enum class Collect { Folders, Files };

void walk(const QString& folder, QStringList& list, bool recursive, Collect what)
{
    if (folder.trimmed().isEmpty())
        return; // an empty text would otherwise walk the whole file system from its root
    const QString base = withTrailingSlash(folder);
    QDir dir(base);
    if (!dir.exists() || !dir.isReadable())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase);
    const bool atRoot = base == QLatin1String("/");
    QStringList deeper;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Names the other platform's walk skips; kept so both give the same lists.
        if (name.toLower() == QLatin1String("pagefile.sys") ||
            (atRoot && name.toUpper() == QLatin1String("RECYCLER")))
            continue;
        const bool isFolder = entry.isDir();
        if (isFolder == (what == Collect::Folders))
            list.append(base + name);
        if (isFolder && !entry.isSymLink())
            deeper.append(base + name);
    }
    if (!recursive)
        return;
    for (const QString& sub : std::as_const(deeper))
        walk(sub, list, true, what);
}
} // namespace

bool fileExists(const QString& path)
{
    QString name = path.trimmed();
    if (name.left(8).toLower() == QLatin1String("file:///"))
        name = name.mid(7); // keep the root "/"
    name = withSlashes(name);
    return !name.isEmpty() && QFileInfo(name).isFile();
}

bool folderExists(const QString& path)
{
    const QString name = withSlashes(path.trimmed());
    return !name.isEmpty() && QFileInfo(name).isDir();
}

QString legalFolderLevel(const QString& level)
{
    QString legal = level;
    legal.remove(QChar(u'\0'));
    // "." and ".." would name another folder; a level of dots alone names none.
    if (legal.count(QLatin1Char('.')) == legal.size())
        return {};
    return leftByUtf8Bytes(legal, kMaxNameBytes);
}

QString createFolderPath(const QString& folderPath)
{
    const QString path = withSlashes(folderPath);
    if (path.startsWith(QLatin1String("//"))) {
        // A server path ("\\server\share") names no local folder here.
        Prompt::error(badFolderMessage());
        return {};
    }
    const QStringList pieces = path.split(QLatin1Char('/'));
    QString running = pieces.first(); // "" for an absolute path, the root itself
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (pieces.at(i).isEmpty())
            break;
        const QString level = legalFolderLevel(pieces.at(i));
        if (level.isEmpty()) {
            // Saving into a folder above the one asked for would put files where nobody
            // looks for them.
            Prompt::error(badFolderMessage());
            return {};
        }
        running += QLatin1Char('/') + level;
        if (!folderExists(running))
            QDir().mkdir(running);
    }
    return !running.isEmpty() && folderExists(running) ? running : QString();
}

QString uniqueFileName(const QString& filePath)
{
    return uniqueFileName(filePath, [](const QString&) { return false; });
}

QString uniqueFileName(const QString& filePath,
                       const std::function<bool(const QString&)>& alsoTaken)
{
    if (!fileExists(filePath) && !alsoTaken(filePath))
        return filePath;
    const QString path = withSlashes(filePath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return filePath;
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = (dot >= 0 ? name.left(dot) : name).left(100);
    const QString dotExtension = dot >= 0 && dot < name.size() - 1 ? name.mid(dot) : QString();

    QString stem;
    if (!splitNumberSuffix(base, &stem).isEmpty())
        base = stem;

    // Cut the base so that base, counter and extension fit in one file name.
    const auto candidate = [&](const QString& counter) {
        const int room = kMaxNameBytes - int((counter + dotExtension).toUtf8().size());
        return folder + leftByUtf8Bytes(base, room) + counter + dotExtension;
    };
    QString result = candidate(QString());
    for (int k = 1; nameTaken(result) || alsoTaken(result); ++k)
        result = candidate(QLatin1Char('[') + QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')) +
                           QLatin1Char(']'));
    return result;
}

void listSubfolders(const QString& folder, QStringList& list, bool recursive)
{
    if (!withSlashes(folder).startsWith(QLatin1Char('/')))
        return;
    walk(folder, list, recursive, Collect::Folders);
}

void listFiles(const QString& folder, QStringList& list, bool recursive)
{
    walk(folder, list, recursive, Collect::Files);
}

bool canListSubfolders(const QString& folder)
{
    const QFileInfo info(withSlashes(folder));
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace FileUtils
