#pragma once

#include <QStringList>

// "ziyuan-cli download": fetches addresses through the download list, the scheduler and
// the two transfer roads of the program, without a window.
namespace DownloadCommand {

QString usage();
// arguments after the word "download"; returns the exit status (0 all completed or --help,
// 1 some row did not complete or the folder cannot be used, 2 bad arguments, 128 + the
// signal's number after Ctrl-C or SIGTERM).
int run(const QStringList& arguments);

} // namespace DownloadCommand
