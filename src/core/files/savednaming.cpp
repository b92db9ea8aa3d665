/*
 * Turns a row's name and type into the path a file is saved under, and keeps the rule for names
 * already taken. settle cleans the raw name and type and cuts them to leave room for a counter;
 * savePathUnderRule joins them with the folder and, where that path is in use, counts up until one
 * is free. The rule is stored as its button caption, so captionOf and ruleFromText have to agree.
 * No state is shared between the functions, and whether a path is in use is asked through a
 * callback, by default FileUtils::fileExists.
 */
#include "core/files/savednaming.h"

#include "core/base/settingscatalogue.h"
#include "core/files/contenttype.h"
#include "core/files/fileutils.h"

#include <QFileInfo>

namespace SavedNaming {

namespace {

// Longest type kept in a file name, and the room a counter "[nnnnnn]" needs.
constexpr int kMaxTypeBytes = 32;
constexpr int kCounterBytes = 8;

// A trailing "[n]" counter: whole decimal digits only, small enough to count on.
bool counterValue(const QString& text, int* value)
{
    const QString digits = text.trimmed();
    // Nine digits reach at most 999999999, which an int holds, so toInt cannot overflow and the
    // caller can still add to the value.
    if (digits.size() > 9 || !isDigitsOnly(digits))
        return false;
    *value = digits.toInt();
    return true;
}

// Characters that turn the direction of text round: "invoice\u202Efdp.exe" shows as
// "invoiceexe.pdf" but is an .exe.
QString withoutBidiControls(const QString& text)
{
    QString clean = text;
    // The three single values are the direction marks; the two ranges are the embedding and
    // override controls and the isolates.
    clean.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
               (u >= 0x2066 && u <= 0x2069);
    });
    return clean;
}

QString withType(const QString& base, const QString& type)
{
    return type.isEmpty() ? base : base + QLatin1Char('.') + type;
}

} // namespace

// The captions double as the stored form of the rule. If the Skip or Overwrite caption changes, a
// setting saved with the old text reads back as Rename.
QString captionOf(DuplicateRule rule)
{
    switch (rule) {
    case DuplicateRule::Skip:
        return QStringLiteral("跳过");
    case DuplicateRule::Overwrite:
        return QStringLiteral("覆盖");
    case DuplicateRule::Rename:
        break;
    }
    return QStringLiteral("重命名");
}

DuplicateRule ruleFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == captionOf(DuplicateRule::Skip))
        return DuplicateRule::Skip;
    if (trimmed == captionOf(DuplicateRule::Overwrite))
        return DuplicateRule::Overwrite;
    return DuplicateRule::Rename;
}

DuplicateRule loadStoredRule()
{
    return ruleFromText(SettingsCatalogue::readText(SettingsCatalogue::DuplicateNamePolicy));
}

void storeRule(DuplicateRule rule)
{
    SettingsCatalogue::write(SettingsCatalogue::DuplicateNamePolicy, captionOf(rule));
}

QString folderWithSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

// Joins the parts as they come, so folder must already end with a separator, as
// folderWithSeparator returns it.
QString savedPath(const QString& folder, const QString& name, const QString& type)
{
    return withType(folder + name, type);
}

QString counterSuffix(int counter)
{
    return QLatin1Char('[') + QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0')) +
           QLatin1Char(']');
}

qint64 existingUnderSkipRule(const QString& path, DuplicateRule rule)
{
    if (rule != DuplicateRule::Skip || !FileUtils::fileExists(path))
        return -1;
    // An empty file gives 0, so the caller has to tell found from not found by the sign and not by
    // zero.
    return QFileInfo(path).size();
}

QString savePathUnderRule(const QString& folder, const QString& name, const QString& type,
                          DuplicateRule rule, QString* newName)
{
    return savePathUnderRule(folder, name, type, rule, newName,
                             [](const QString& path) { return FileUtils::fileExists(path); });
}

QString legalType(const QString& type)
{
    return FileUtils::leftByUtf8Bytes(FileUtils::legalFileName(type), kMaxTypeBytes);
}

Settled settle(const QString& name, const QString& type)
{
    const auto isPadding = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
    QString cleanType = FileUtils::legalFileName(withoutBidiControls(type));
    // withType adds the dot itself, so a type such as ".pdf " has to be left as "pdf" here.
    while (!cleanType.isEmpty() && isPadding(cleanType.back()))
        cleanType.chop(1);
    while (!cleanType.isEmpty() && isPadding(cleanType.front()))
        cleanType.remove(0, 1);
    cleanType = legalType(cleanType);

    QString cleanName = FileUtils::legalFileName(withoutBidiControls(name));
    // Only the front of the name is stripped: ".profile" becomes "profile", while ".." loses
    // everything and takes the fallback name below.
    qsizetype lead = 0;
    while (lead < cleanName.size() && isPadding(cleanName.at(lead)))
        ++lead;
    cleanName.remove(0, lead);
    if (cleanName.isEmpty())
        cleanName = QStringLiteral("未命名");
    // The type is settled before the name because its length in bytes decides how much of the name
    // can stay.
    return {nameFittingType(cleanName, cleanType), cleanType};
}

QString nameFittingType(const QString& name, const QString& type)
{
    // The extra byte is the dot. For "pdf" this gives 4, so with the counter 12 bytes are held
    // back from kMaxNameBytes. UTF-8 bytes are counted, not characters: "é" takes two.
    const int typeBytes = type.isEmpty() ? 0 : int(type.toUtf8().size()) + 1;
    return FileUtils::leftByUtf8Bytes(name, FileUtils::kMaxNameBytes - kCounterBytes - typeBytes);
}

QString savePathUnderRule(const QString& folder, const QString& name, const QString& type,
                          DuplicateRule rule, QString* newName,
                          const std::function<bool(const QString&)>& taken)
{
    const QString dir = folderWithSeparator(folder);
    const QString path = dir + withType(name, type);
    if (newName)
        *newName = name;
    // Only Overwrite may return a path in use. Skip is not told apart from Rename here, so a row
    // to be skipped must be caught earlier, through existingUnderSkipRule.
    if (rule == DuplicateRule::Overwrite || !taken(path))
        return path;

    int counter = 0;
    QString base = name;
    const qsizetype open = name.lastIndexOf(QLatin1Char('['));
    const qsizetype close = name.lastIndexOf(QLatin1Char(']'));
    // A number already in the name is continued, not followed by a second one: "a[007]" gives base
    // "a" and counter 7, and the next name tried after it is "a[008]".
    if (open >= 0 && close > open && counterValue(name.mid(open + 1, close - open - 1), &counter))
        base = name.left(open);
    // Brackets left in the base are not a counter. Replacing them keeps the counter's own pair the
    // only square brackets, so a later call reads the right one: "a[x]" becomes "a『x』".
    base.replace(QLatin1Char('['), QStringLiteral("『"));
    base.replace(QLatin1Char(']'), QStringLiteral("』"));

    // The rebuilt name is tested before counting on, as it can differ from the one found taken:
    // "a[7]" is first tried as "a[007]", and "a[0]" as plain "a". An unchanged "report" is found
    // taken again and becomes "report[001]".
    QString chosen = counter != 0 ? base + counterSuffix(counter) : base;
    while (taken(dir + withType(chosen, type))) {
        ++counter;
        chosen = base + counterSuffix(counter);
    }
    if (newName)
        *newName = chosen;
    return dir + withType(chosen, type);
}

} // namespace SavedNaming
