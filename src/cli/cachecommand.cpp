/*
 * Lists what a browser cache holds or copies one entry out to a file. run() separates the
 * --cache-dir option from the other words, opens the cache and hands it to list() or extract().
 * Both stop with status 1 when the cache reports a format it does not know. Results go to standard
 * output and messages to standard error, so a listing can be piped.
 */
#include "cli/cachecommand.h"

#include "core/net/urlcache.h"

#include <QTextStream>
#include <algorithm>

namespace CacheCommand {

namespace {

// The cache to read: the given folder, or the program's own.
UrlCache cacheFor(const QString& folder)
{
    // An empty --cache-dir value selects the program's own cache too, just as leaving the option
    // out does.
    if (folder.isEmpty())
        return UrlCache::forCurrentUser();
    return UrlCache(folder, UrlCache::defaultExtractFolder());
}

int list(const UrlCache& cache, QTextStream& out, QTextStream& err)
{
    bool complete = true;
    QString unknownFormat;
    QList<UrlCacheEntry> entries = cache.entries(&complete, &unknownFormat);
    if (!unknownFormat.isEmpty()) {
        err << unknownFormat << '\n';
        return 1;
    }
    // Sorting makes the output independent of the order in the cache. The comparison goes by
    // character code, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const UrlCacheEntry& a, const UrlCacheEntry& b) { return a.address < b.address; });
    for (const UrlCacheEntry& entry : std::as_const(entries))
        out << entry.address << '\t' << entry.size << '\t' << UrlCacheEntry::kindName(entry.kind)
            << '\n';
    // Skipped entries bring only a warning; the status stays 0.
    if (!complete)
        err << "部分缓存项无法读取，已跳过\n";
    return 0;
}

int extract(const UrlCache& cache, const QString& address, const QString& outFile, QTextStream& err)
{
    QString unknownFormat;
    // Called only for the format check: otherwise an unknown format would be reported as an
    // address that is not cached.
    cache.entries(nullptr, &unknownFormat);
    if (!unknownFormat.isEmpty()) {
        err << unknownFormat << '\n';
        return 1;
    }
    const std::optional<UrlCacheEntry> entry = cache.find(address);
    if (!entry) {
        err << "缓存中没有该网址: " << address << '\n';
        return 1;
    }
    if (!cache.extract(*entry, outFile)) {
        err << "无法取出到文件: " << outFile << '\n';
        return 1;
    }
    return 0;
}

} // namespace

QString usageLines()
{
    return QStringLiteral(
        "  cache list [--cache-dir 文件夹]\n"
        "                       列出浏览器缓存（每行：网址、制表符、字节数、制表符、类型）\n"
        "  cache extract 网址 输出文件 [--cache-dir 文件夹]\n"
        "                       把缓存的内容取出到文件（未缓存时退出码为 1）\n");
}

int run(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString folder;
    QStringList words;
    // The option may stand before, between or after the words. The word behind it is taken as the
    // folder whatever it is, even "--help".
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h")) {
            out << "用法:\n" << usageLines();
            return 0;
        }
        if (arguments[i] == QLatin1String("--cache-dir")) {
            if (i + 1 >= arguments.size()) {
                err << "--cache-dir 需要一个文件夹\n" << usageLines();
                return 2;
            }
            folder = arguments[++i];
        } else {
            words << arguments[i];
        }
    }
    const UrlCache cache = cacheFor(folder);
    // The whole list is compared, so an extra word or an unknown option, which also lands in
    // words, leads to the usage text and status 2.
    if (words == QStringList{QStringLiteral("list")})
        return list(cache, out, err);
    if (words.size() == 3 && words[0] == QLatin1String("extract"))
        return extract(cache, words[1], words[2], err);
    err << usageLines();
    return 2;
}

} // namespace CacheCommand
