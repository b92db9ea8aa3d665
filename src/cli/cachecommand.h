#pragma once

#include <QStringList>

// ziyuan-cli cache list [--cache-dir DIR]
// ziyuan-cli cache extract ADDRESS OUTFILE [--cache-dir DIR]
// Shows and copies out what the embedded browser keeps in its disk cache, without a window.
// DIR is the folder given to the browser profile as its cache path (the program's own by
// default). Exit status: 0 done, 1 the address is not cached or cannot be written, 2 bad
// arguments.
namespace CacheCommand {

int run(const QStringList& arguments); // the arguments after "cache"
QString usageLines();

} // namespace CacheCommand
