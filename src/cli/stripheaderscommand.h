#pragma once

#include <QStringList>

// ziyuan-cli strip-headers FILE...
// Removes the headers and footers of each .doc/.docx file through the header/footer
// component and prints one line per file: the path, a tab, "删除成功" or "删除失败" (then a
// tab and the reason). Several files end with "完成：成功N个，失败M个" on standard error.
// Exit status: 0 all succeeded, 1 some failed, 2 bad arguments.
namespace StripHeadersCommand {

int run(const QStringList& arguments); // the arguments after "strip-headers"
QString usageLine();

} // namespace StripHeadersCommand
