#pragma once

#include <QString>

// The file extension (without dot, at most 5 letters and digits) that a server's content
// type stands for; empty when it names nothing useful.
QString extensionFromContentType(const QString& contentType);

// The leading run of ASCII letters and digits of a text: what an extension may keep.
QString leadingLettersAndDigits(const QString& text);

// True for a non-empty text of ASCII digits only (a length header, a byte count).
bool isDigitsOnly(const QString& text);
