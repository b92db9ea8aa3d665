#pragma once

#include <QString>

namespace TestFiles {

// Writes size bytes of pseudo-random data (every block really written, nothing sparse, not
// compressible); the seed makes each file different.
bool write(const QString& path, qint64 size, quint64 seed, QString* error);

// Regular, visible files in the folder and their total size.
struct FolderContents
{
    int files = 0;
    int wrongSize = 0; // files whose size is not the expected one
    qint64 bytes = 0;
};
FolderContents contents(const QString& folder, qint64 expectedSize);

} // namespace TestFiles
