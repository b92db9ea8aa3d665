#include "core/word/wordfilesearch.h"

#include "core/base/messageloop.h"
#include "core/files/fileutils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaMethod>
#include <QMimeDatabase>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {
constexpr int kPumpEvery = 50;

QStringList extensionPatterns(const QString& filter)
{
    QStringList patterns;
    for (const QString& part : filter.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << part.trimmed().toLower();
    return patterns;
}

bool matchesPatterns(const QString& fileName, const QStringList& patterns)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    for (const QString& pattern : patterns) {
        if (pattern == QLatin1String("*.*"))
            return true;
        // Whole extensions only: a name that itself holds ";" or "*." never matches.
        if (!extension.isEmpty() && pattern.size() == extension.size() + 2 &&
            pattern.startsWith(QLatin1String("*.")) && pattern.endsWith(extension))
            return true;
    }
    return false;
}
} // namespace

WordFileSearch::WordFileSearch(QObject* parent) : QObject(parent)
{
}

bool WordFileSearch::matchesFilter(const QString& fileName, const QString& filter)
{
    return matchesPatterns(fileName, extensionPatterns(filter));
}

FoundFile WordFileSearch::describe(const QString& path)
{
    static const QMimeDatabase mimeDatabase;
    FoundFile found;
    found.path = path;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    found.baseName = dot < 0 ? name : name.left(dot);
    found.extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    // The type follows from the extension alone, so it is looked up once per extension.
    static QHash<QString, QString> typeOfExtension;
    auto it = typeOfExtension.constFind(found.extension);
    if (it == typeOfExtension.constEnd()) {
        it = typeOfExtension.insert(
            found.extension,
            mimeDatabase.mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment());
    }
    found.typeName = *it;
    return found;
}

WordFileSearch::Result WordFileSearch::run(const QString& folder, bool includeSubfolders)
{
    m_running = true;
    m_stopRequested = false;
    m_includeSubfolders = includeSubfolders;
    m_patterns = extensionPatterns(QString::fromLatin1(kFilter));
    m_result = {};
    QString start = folder;
    while (start.size() > 1 &&
           (start.endsWith(QLatin1Char('/')) || start.endsWith(QLatin1Char('\\'))))
        start.chop(1);
    start.replace(QLatin1Char('\\'), QLatin1Char('/'));
    emit statusText(start);
    walk(start);
    m_result.stopped = m_stopRequested;
    m_running = false;
    return std::move(m_result);
}

void WordFileSearch::walk(const QString& folder)
{
    if (!FileUtils::folderExists(folder))
        return;
    const QStringList subfolders = scanFiles(folder);
    if (!m_includeSubfolders)
        return;
    ++m_result.folderCount;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : subfolders) {
        const QString path = prefix + name;
        emit statusText(QStringLiteral("搜索目录：") + path);
        MessageLoop::turn(0);
        if (m_stopRequested)
            return;
        walk(path);
    }
}

QStringList WordFileSearch::scanFiles(const QString& folder)
{
    // The folder is read once, directly: its entry types come with the listing, so no file
    // is examined one by one and the subfolders come from the same pass, which keeps large
    // trees fast.
    QStringList files;
    QStringList subfolders;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        emit scanFailed(qt_error_string(errno));
        return subfolders;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const unsigned char type = entry->d_type;
        if (type == DT_DIR) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                subfolders << QFile::decodeName(entry->d_name);
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // Links count as what they point to for files; a broken link is skipped, and a
            // link to a folder is not entered, so a link loop cannot make the walk endless.
            const QFileInfo info(folder + QLatin1Char('/') + name);
            if (!info.exists())
                continue;
            if (info.isDir()) {
                if (!info.isSymLink())
                    subfolders << name;
                continue;
            }
        }
        files << name;
    }
    ::closedir(dir);

    emit progressRange(int(files.size()) + 1);
    emit progressValue(1);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const bool showFiles = isSignalConnected(QMetaMethod::fromSignal(&WordFileSearch::statusText));
    int count = 0;
    for (const QString& name : std::as_const(files)) {
        ++count;
        if (count % kPumpEvery == 0)
            MessageLoop::turn(0);
        emit progressValue(count);
        // The per-file text costs a string for each file; it is made only for a listener.
        if (showFiles)
            emit statusText(QStringLiteral("搜索文件：") + prefix + name);
        if (matchesPatterns(name, m_patterns))
            m_result.files << describe(prefix + name);
        if (m_stopRequested)
            break;
    }
    MessageLoop::turn(0);
    return subfolders;
}
