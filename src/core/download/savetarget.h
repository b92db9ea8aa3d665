#pragma once

#include "core/files/savednaming.h"

#include <QString>

class PartFile;
class TargetReservations;

// Where a row's file goes, decided twice under the duplicate rule: before the body arrives
// (the name the row shows) and once it is whole (its type read from its first bytes may
// change the name). Only a whole body ever takes a name, and a file is replaced only under
// the overwrite rule; names other rows of the run fill or delivered count as taken.
namespace SaveTarget {

struct Choice
{
    QString path;          // where the file is to go
    QString name;          // the row's name for it
    bool existing = false; // skip rule: a file is already there
    bool busy = false;     // skip rule: another row is filling that file now
};

// Skip: the plain path (existing / busy when it is taken). Overwrite: the plain path,
// unless another row of the run fills or delivered it (then a free numbered name). Rename:
// a free numbered name.
Choice choose(const QString& folder, const QString& name, const QString& type, DuplicateRule rule,
              const TargetReservations& reservations, int rowId);

struct Outcome
{
    enum Kind {
        Placed,        // the body is the file at path
        Existing,      // skip rule: a file of the final name is there; the body is dropped
        Unreplaceable, // overwrite rule: the old file could not be replaced (it is unchanged)
        Failed,        // the body could not be stored
    };
    Kind kind = Failed;
    QString path;
    QString name;
    QString type;
    qint64 existingLength = 0; // the file that stayed (Existing, Unreplaceable)
    QString error;
};

// Gives a whole body its name: the type read from its first bytes (when it differs from
// type), then the rule for the resulting name: a taken name becomes a free numbered one
// ("[001]") as the rename rule makes them. The placed file is noted as the row's.
Outcome place(PartFile& body, const QString& folder, const QString& name, const QString& type,
              DuplicateRule rule, TargetReservations& reservations, int rowId);

// False when an existing file there could not be replaced (a folder without write
// permission, an immutable or append-only file).
bool replaceable(const QString& path);

} // namespace SaveTarget
