#pragma once

#include <QString>

class DownloadList;

// Deciding a saved file's real type from its first bytes, and giving the file the
// extension of that type.
namespace FileTypeDetection {

// The type in lower case ("pdf", "doc", "htm", ...), or empty when no rule matches or the
// file cannot be read.
QString 打开文件判断文件类型(const QString& path);

// Renames the row's file to the detected type (a free numbered name when that is taken)
// and updates the row's type and name. True when the file was renamed.
bool CorrectFileType(DownloadList& list, int position);

// The tools-menu commands. The window asks for the file and shows the messages.
// "文件类型为：" + type, or "目前还无法判断。" when the type is empty.
QString typeMessage(const QString& type);
// CorrectFileType on every row; the number of rows corrected.
int correctAll(DownloadList& list);
// "纠正文件类型：" + count + "个."
QString correctedMessage(int count);
// Rows whose file is missing get "不存在" as their percent text.
void markMissingFiles(DownloadList& list);

} // namespace FileTypeDetection
