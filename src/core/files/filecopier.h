#pragma once

#include <QString>
#include <QStringList>

// What happens when the destination folder already holds a file of the same name.
enum class CopyRule {
    Skip = 1,
    Overwrite = 2,
    Rename = 3,                     // copy under a free name
    OverwriteIfSameSizeAndTime = 4, // otherwise copy under a free name
    OverwriteIfSameSize = 5,        // otherwise copy under a free name
};

// The copying of the copy dialog, without widgets. Copies keep the source's
// last-modified time, so copying the same file again is recognised by the rules 4 and 5.
namespace FileCopier {

enum class Outcome { Copied, CopiedUnderFreeName, Overwritten, Skipped, SameFolder, Failed };

// The rule of a stored index; an index outside 1..5 gives the default rule 4.
CopyRule ruleFromIndex(int index);

// Removes the paths that name no existing file, keeping the order of the rest.
void dropMissingSources(QStringList& sources);

// The name a source gets in the destination: base name + "." + extension (the extension
// being the text after the last dot when shorter than 7 characters), or the base name alone.
QString targetName(const QString& source);

// Copies the source into the folder under the first free name: the source's name without
// a trailing "[n]" counter, then that stem with "[001]", "[002]", ... ("[1000]" after
// "[999]"). False when the source is missing or the copy failed.
bool copyUnderFreeName(const QString& source, const QString& destinationFolder,
                       QString* newName = nullptr, QString* stem = nullptr);

// Copies one source into the folder (which must exist) under the rule. A source that
// already lies in the destination folder is passed over. Rules 4 and 5 copy under a free
// name when a length or a time cannot be read, so nothing is overwritten on a guess.
// An overwrite replaces the old file only once the new copy is complete.
Outcome copyOne(const QString& source, const QString& destinationFolder, CopyRule rule);

} // namespace FileCopier
