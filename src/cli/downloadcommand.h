#pragma once

#include <QStringList>

// "ziyuan-cli download": fetches addresses through the download list, the scheduler and
// the two transfer roads of the program, without a window.
namespace DownloadCommand {

QString usage();
// arguments after the word "download"; returns the exit status (0 all completed, 1 some
// row did not complete, 2 bad arguments).
int run(const QStringList& arguments);

} // namespace DownloadCommand
