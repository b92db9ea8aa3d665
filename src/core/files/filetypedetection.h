#pragma once

#include <QString>

// Deciding a saved file's real type from its first bytes, and giving the file the
// extension of that type.
namespace FileTypeDetection {

// The type in lower case ("pdf", "doc", "htm", ...), or empty when no rule matches or the
// file cannot be read.
QString detectFileType(const QString& path);

// Which types count as a web page that came instead of the file: htm and html always,
// xml too where the single-transfer road and the web-page re-queue count it.
enum class XmlCounts { No, Yes };
bool isWebPageType(const QString& type, XmlCounts xml);

// Renames folder + name + "." + type to the detected type (a free numbered name when that
// is taken) and updates name and type. True when the file was renamed.
bool correctFileType(const QString& folder, QString* name, QString* type);

// The tools-menu commands. The window asks for the file and shows the messages.
// "文件类型为：" + type, or "目前还无法判断。" when the type is empty.
QString typeMessage(const QString& type);
// "纠正文件类型：" + count + "个."
QString correctedMessage(int count);

} // namespace FileTypeDetection
