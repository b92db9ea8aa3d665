#pragma once

#include <QString>

// What a document really is, judged by its bytes and not by its name: web sites often serve
// Rich Text or HTML under a .doc name, and .doc and .docx names get swapped.
enum class DocumentKind {
    Docx,      // an Office Open XML package (zip)
    Word97,    // a Word 97-2003 compound document
    Encrypted, // a password-protected Word 97-2003 document or Office Open XML package
    Rtf,
    Html,
    Unknown
};

namespace DocumentKinds {

// Reads the file's first bytes (and, for compound documents, looks for an encrypted
// package); Unknown when it cannot be read.
DocumentKind detect(const QString& path);

} // namespace DocumentKinds
