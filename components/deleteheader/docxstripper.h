#pragma once

#include <QString>

// Removes the headers and footers of a .docx (Office Open XML) document natively: the
// header and footer references of every section, the header and footer parts with their
// relationships and content-type overrides. All other parts are copied unchanged.
namespace DocxStripper {

// Writes the stripped document to output (an existing, empty file that is overwritten);
// false when source is not a readable, consistent Word document.
bool strip(const QString& source, const QString& output);

// True when the file is a zip archive whose entries are intact and whose main document
// part is a Word document (used to check a result before it replaces the original).
bool isValidDocument(const QString& path);

} // namespace DocxStripper
