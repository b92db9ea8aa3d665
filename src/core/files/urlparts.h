#pragma once

#include <QString>

// Taking web addresses apart.
namespace FileUtils {

// Scheme and host part without a trailing slash: "http://host:81/a/b.htm" → "http://host:81".
QString urlRoot(const QString& address);
// The extension of the addressed file (empty when none or 7 characters or longer);
// *name gets the file part, e.g. "file.asp?id=3" for "http://host/path/file.asp?id=3".
QString fileNameFromUrl(const QString& address, QString* name = nullptr);

} // namespace FileUtils
