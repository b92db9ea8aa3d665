#pragma once

#include <QString>

// The browser cache as the other shell helpers see it (the engine's disk cache of the
// program's browser profile, read through UrlCache).
namespace Shell {

// The folder given to the browser profile as its cache path.
QString internetCacheFolder();
// True when the cache holds the address; localPath then names its local file (the body
// extracted into the per-user folder of cache copies).
bool cachedFilePath(const QString& address, QString& localPath);

} // namespace Shell
