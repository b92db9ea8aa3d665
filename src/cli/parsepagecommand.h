#pragma once

#include <QStringList>

// ziyuan-cli parse-page FILE --url ADDRESS [--uid ID] [--keep-spaces] [--all-items]
// Parses a saved result page as the search window would and prints the rows it would add
// (title, download address, page address; tab-separated), then the number of attempts.
// Exit status: 0 done, 2 bad arguments or unreadable file, 3 the page is the site's
// verification page.
namespace ParsePageCommand {

int run(const QStringList& arguments); // the arguments after "parse-page"
QString usageLine();

} // namespace ParsePageCommand
