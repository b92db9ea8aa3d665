#pragma once

#include <QString>
#include <functional>

// The rule for a saved file whose name is already taken in its folder (the download
// window's "同名文件：" option buttons).
enum class DuplicateRule { Skip, Overwrite, Rename };

namespace SavedNaming {

// Captions of the option buttons: "跳过", "覆盖", "重命名".
QString captionOf(DuplicateRule rule);
// The stored text compared, trimmed, with "跳过" then "覆盖"; anything else is the rename rule.
DuplicateRule ruleFromText(const QString& text);
// The stored rule (the window selects its button).
DuplicateRule loadStoredRule();
// Keeps the selected button's caption in the settings.
void storeRule(DuplicateRule rule);

// The folder with a separator at its end (one is appended when it ends with neither).
QString folderWithSeparator(const QString& folder);
// folder + name + "." + type, or folder + name when type is empty.
QString savedPath(const QString& folder, const QString& name, const QString& type);
// A counter with at least three digits in square brackets: "[001]", "[1000]".
QString counterSuffix(int counter);

// The length of the file a row would be saved as when the skip rule finds it already
// there; -1 when the row is to be fetched.
qint64 existingUnderSkipRule(const QString& path, DuplicateRule rule);

// The full path to save to. Under the rename rule an existing file makes the name a free
// numbered one; *newName receives the name to keep in the row.
QString savePathUnderRule(const QString& folder, const QString& name, const QString& type,
                          DuplicateRule rule, QString* newName);
// The same, with taken deciding which paths count as already in use.
QString savePathUnderRule(const QString& folder, const QString& name, const QString& type,
                          DuplicateRule rule, QString* newName,
                          const std::function<bool(const QString&)>& taken);

// A file type (extension) as it may stand in a file name: made legal and cut to a length
// that leaves room for a name.
QString legalType(const QString& type);
// The name cut so that name, a counter and "." + type always fit in one file name.
QString nameFittingType(const QString& name, const QString& type);

// A name and type as a row keeps them, settled before any byte is fetched: legal file
// name characters, no bidirectional controls (they disguise the real extension), no
// leading dots (a hidden file) nor a name made only of dots ("未命名" then), the type
// trimmed of spaces and dots, and name, counter and type fitting one file name.
struct Settled
{
    QString name;
    QString type;
};
Settled settle(const QString& name, const QString& type);

} // namespace SavedNaming
