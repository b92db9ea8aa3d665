/*
 * Answers cache questions for the shell helpers: the folder from UserPaths, a single address
 * through UrlCache.
 */
#include "core/net/cachehelpers.h"

#include "core/net/urlcache.h"
#include "core/base/userpaths.h"

namespace Shell {

QString internetCacheFolder()
{
    return UserPaths::webCacheFolder();
}

bool cachedFilePath(const QString& address, QString& localPath)
{
    const UrlCache cache = UrlCache::forCurrentUser();
    const std::optional<UrlCacheEntry> entry = cache.find(address);
    if (!entry)
        return false;
    const QString path = cache.localFile(*entry);
    if (path.isEmpty())
        return false;
    // Written only after both lookups succeed, so a false return leaves the caller's value
    // untouched.
    localPath = path;
    return true;
}

} // namespace Shell
