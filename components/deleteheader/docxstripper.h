#pragma once

#include <QString>

// Removes the headers and footers of a .docx (Office Open XML) document natively: the
// header and footer references of every section, the header and footer parts with their
// relationships and content-type overrides. All other parts are copied unchanged, and the
// edited markup keeps its character references exactly as they were written.
namespace DocxStripper {

enum class Outcome { Stripped, NothingToRemove, Failed };

// Writes the stripped document to output (an existing, empty file that is overwritten).
// NothingToRemove leaves output untouched. Failed: source is not a readable, consistent
// Word document, or it asks for more than the sane limits allow; reason says which.
Outcome strip(const QString& source, const QString& output, QString* reason);

// True when the file is a zip archive whose entries are intact and whose main document
// part is a Word document (used to check a result before it replaces the original).
bool isValidDocument(const QString& path);

} // namespace DocxStripper
