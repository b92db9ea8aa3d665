#pragma once

#include <QString>

// Per-user locations. Files the program keeps "beside itself" (folder history, sounds,
// component registration) live in the data folder, because an installed program folder
// is read-only.
namespace UserPaths {

QString settingsFile();     // ~/.config/澄岚资源助手/澄岚资源助手.ini
QString dataFolder();       // ~/.local/share/澄岚资源助手 (created on demand)
QString webProfileFolder(); // browser profile: cookies and storage
QString webCacheFolder();   // browser disk cache
QString programFolder();    // folder of the running executable

} // namespace UserPaths
