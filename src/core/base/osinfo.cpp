/*
 * Builds short texts about the machine and its operating system from Qt's system queries and,
 * where one exists, an os-release file. The osVersionText without arguments picks the first
 * os-release path that exists and hands it to the other form, which parses the file into a field
 * table and takes name and release from it by priority. osName supplies the whole text when no
 * file or no name is found.
 */
#include "core/base/osinfo.h"

#include <QFile>
#include <QHash>
#include <QSysInfo>

namespace OsInfo {

namespace {
// The os-release locations, in the order the format prescribes.
const char* const kOsReleasePaths[] = {"/etc/os-release", "/usr/lib/os-release"};
constexpr qint64 kOsReleaseReadLimit = 64 * 1024;

// One value of a KEY=VALUE line: quotes removed, backslash escapes resolved.
QString unquoted(const QString& raw)
{
    QString value = raw.trimmed();
    // A value not enclosed in a matching pair of quotes is returned as it stands, backslashes
    // included; the size test keeps a lone quote from counting as both ends.
    if (value.size() < 2 ||
        (value.front() != QLatin1Char('"') && value.front() != QLatin1Char('\'')) ||
        value.back() != value.front())
        return value;
    const QChar quote = value.front();
    value = value.mid(1, value.size() - 2);
    // Backslashes have no special meaning inside single quotes, so only double-quoted text goes
    // through the escape loop.
    if (quote == QLatin1Char('\''))
        return value;
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Skips the backslash and keeps the character after it, so a\"b becomes a"b; a backslash
        // at the very end has nothing to escape and stays.
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
            ++i;
        result.append(value.at(i));
    }
    return result;
}

// The fields of an os-release file; *ok is false when the file cannot be read.
QHash<QString, QString> readOsRelease(const QString& path, bool* ok)
{
    QHash<QString, QString> fields;
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return fields;
    const QString text = QString::fromUtf8(file.read(kOsReleaseReadLimit));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // Zero means an empty key and -1 a line without '=', so both are skipped along with
        // comments; a key that comes twice keeps its last value.
        if (trimmed.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        fields.insert(trimmed.left(equals).trimmed(), unquoted(trimmed.mid(equals + 1)));
    }
    return fields;
}

// Keys are tried in the given order, and a value of blanks only counts as missing.
QString firstNonEmpty(const QHash<QString, QString>& fields,
                      std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QString value = fields.value(QLatin1String(key)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}
} // namespace

QString is64BitOS()
{
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64")
                                                                            : QStringLiteral("32");
}

bool isWow64Process()
{
    // An i386 build on an x86_64 machine gives true; a native x86_64 build gives false because
    // both names are equal.
    return QSysInfo::currentCpuArchitecture() != QSysInfo::buildCpuArchitecture() &&
           QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString osName()
{
    QString kernel = QSysInfo::kernelType();
    if (!kernel.isEmpty())
        kernel[0] = kernel.at(0).toUpper();
    return kernel + QStringLiteral(" [Version: ") + QSysInfo::kernelVersion() + QLatin1Char(']');
}

QString osVersionText(const QString& osReleasePath, const QString& kernelRelease)
{
    bool ok = false;
    const QHash<QString, QString> fields = readOsRelease(osReleasePath, &ok);
    const QString name = firstNonEmpty(fields, {"PRETTY_NAME", "NAME"});
    if (!ok || name.isEmpty())
        return osName();
    // A rolling release has no version number: the kernel release stands in.
    QString release = firstNonEmpty(fields, {"VERSION_ID", "VERSION", "BUILD_ID"});
    if (release.isEmpty())
        release = kernelRelease;
    return name + QStringLiteral(" 版本:") + release + QStringLiteral(" (内部版本:") +
           kernelRelease + QLatin1Char(')');
}

QString osVersionText()
{
    for (const char* path : kOsReleasePaths) {
        if (QFile::exists(QLatin1String(path)))
            return osVersionText(QLatin1String(path), QSysInfo::kernelVersion());
    }
    return osName();
}

} // namespace OsInfo
