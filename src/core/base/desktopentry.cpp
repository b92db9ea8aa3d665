/*
 * Finds the command that opens a text file in the user's editor. textEditorCommand() gathers the
 * ids of plain-text handlers from the desktop's association files, locates the entry of each and
 * lets commandFor() turn it into a program with arguments. The first usable entry wins; a fixed
 * list of known editors is the fallback. An empty list means failure throughout, and no process is
 * started here.
 */
#include "core/base/desktopentry.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTextStream>

namespace DesktopEntry {

namespace {

const QString kPlainText = QStringLiteral("text/plain");

// The key=value lines of one group of an entry or list file (localized keys left out).
QHash<QString, QString> readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> values;
    QFile file(path);
    // An unreadable file counts as an empty group, so callers need not check which of the possible
    // files exist.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // An entry can hold further groups, such as "[Desktop Action new]", with an Exec of
            // their own; those must not mix with the wanted group.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first "=" separates, so "Exec=env A=b edit" gives the value "env A=b edit". A
        // line that starts with "=" has no key and is skipped.
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of duplicate keys wins, even when the group appears twice.
        if (!values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

bool isTrue(const QString& value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Desktop ids of the plain-text handlers, the preferred first.
QStringList plainTextHandlers()
{
    // The order of this list is the order of preference: configuration folders come before
    // application folders, and Qt names the user's own folder first in each.
    QStringList lists;
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << folder + QStringLiteral("/mimeapps.list");
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << folder + QStringLiteral("/mimeapps.list");

    QStringList ids;
    // Splits a value such as "a.desktop;b.desktop;". An id already present keeps its earlier,
    // better place.
    const auto take = [&ids](const QString& value) {
        for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!ids.contains(id.trimmed()))
                ids << id.trimmed();
        }
    };
    // The groups form the outer loop so that a default from any list ranks before an added
    // association from any other.
    for (const QString& group :
         {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        for (const QString& list : lists)
            take(readGroup(list, group).value(kPlainText));
    }
    // The cache names the handlers installed in a folder without regard to the user's choice, so
    // it comes last.
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        take(readGroup(folder + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"))
                 .value(kPlainText));
    return ids;
}

} // namespace

// Splits at white space outside double quotes: "my app" in quotes followed by --new %f gives three
// parts, my app, --new and %f. Quotes may also begin in the middle of a part and are removed
// there.
QStringList splitExec(const QString& exec)
{
    QStringList parts;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument, which is kept, from a mere run of spaces, which adds
    // nothing.
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the quoted text. Outside quotes it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            started = true;
        } else if (c.isSpace()) {
            if (started)
                parts << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    // A quote left open makes the whole line unusable; commandFor() then rejects the entry.
    if (inQuotes)
        return {};
    if (started)
        parts << current;
    return parts;
}

QStringList commandFor(const QString& entryFile, const QString& filePath)
{
    const QHash<QString, QString> entry = readGroup(entryFile, QStringLiteral("Desktop Entry"));
    // An entry without a Type is accepted as an application. Hidden marks an entry as deleted, and
    // one that needs a terminal is passed over because none is provided here.
    if (entry.value(QStringLiteral("Type"), QStringLiteral("Application")) !=
            QLatin1String("Application") ||
        isTrue(entry.value(QStringLiteral("Hidden"))) ||
        isTrue(entry.value(QStringLiteral("Terminal"))))
        return {};
    const QStringList exec = splitExec(entry.value(QStringLiteral("Exec")));
    if (exec.isEmpty())
        return {};

    QStringList command;
    bool fileGiven = false;
    for (const QString& part : exec) {
        // All four codes receive the plain path, also those meant for addresses. Only the first is
        // replaced and later ones vanish, so the editor gets the file once.
        if (part == QLatin1String("%f") || part == QLatin1String("%F") ||
            part == QLatin1String("%u") || part == QLatin1String("%U")) {
            if (!fileGiven)
                command << filePath;
            fileGiven = true;
            continue;
        }
        // Other field codes (%i, %c, %k and the deprecated ones) stand for nothing here.
        if (part.size() == 2 && part.startsWith(QLatin1Char('%')) && part != QLatin1String("%%"))
            continue;
        QString argument = part;
        // A doubled percent sign stands for one: "100%%" becomes "100%".
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
        command << argument;
    }
    // The empty test has to come first, since first() needs an element. An entry whose program is
    // not installed is rejected, so that the next handler gets its turn.
    if (command.isEmpty() || QStandardPaths::findExecutable(command.first()).isEmpty())
        return {};
    // A command line without a file code would open the editor empty, so the path goes at the end.
    if (!fileGiven)
        command << filePath;
    return command;
}

QStringList textEditorCommand(const QString& filePath)
{
    // Entries that are missing or unusable are passed over quietly, down the order of preference.
    for (const QString& id : plainTextHandlers()) {
        const QString entryFile = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
        if (entryFile.isEmpty())
            continue;
        const QStringList command = commandFor(entryFile, filePath);
        if (!command.isEmpty())
            return command;
    }
    static const char* const editors[] = {"gnome-text-editor", "gedit", "kate",     "kwrite",
                                          "mousepad",          "pluma", "xed",      "featherpad",
                                          "leafpad",           "geany", "notepadqq"};
    // The first installed editor in list order is taken, by its full path and with the file as its
    // single argument.
    for (const char* editor : editors) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(editor));
        if (!program.isEmpty())
            return {program, filePath};
    }
    return {};
}

} // namespace DesktopEntry
