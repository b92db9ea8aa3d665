#pragma once

#include "download/downloaditem.h"

#include <QIcon>

// The small pictures of the four row states (the download list's image list).
namespace StateIcons {

// An empty icon when no GUI application runs (command line, window-free tests).
QIcon icon(DownloadState state);

} // namespace StateIcons
