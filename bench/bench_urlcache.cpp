// Lists a browser cache of 5,000 entries (written in the engine's layout into a temporary
// folder) and reports the time one listing takes; the peer figure is a plain directory
// walk with `find` over the same folder, the floor any listing has to pay.
#include "support/cachefixture.h"
#include "core/net/urlcache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kEntries = 5000;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/cache");
    for (int i = 0; i < kEntries; ++i) {
        const QByteArray body(200 + (i % 50) * 100, char('a' + i % 26));
        CacheFixture::writeEntry(folder, QStringLiteral("http://127.0.0.1/files/%1.doc").arg(i),
                                 body, "HTTP/1.1 200 OK",
                                 {"Content-Type: application/msword",
                                  "Content-Length: " + QByteArray::number(body.size())});
    }
    const UrlCache cache(folder, dir.path() + QStringLiteral("/copies"));
    QElapsedTimer timer;
    timer.start();
    bool complete = false;
    const qsizetype listed = cache.entries(&complete).size();
    const qint64 ours = timer.elapsed();

    timer.restart();
    QProcess find;
    find.start(QStringLiteral("find"), {folder, QStringLiteral("-name"), QStringLiteral("*_0")});
    find.waitForFinished();
    const qint64 peer = timer.elapsed();

    std::printf("entries listed: %lld of %d (complete: %s)\n", static_cast<long long>(listed),
                kEntries, complete ? "yes" : "no");
    std::printf("UrlCache::entries: %lld ms; find over the same folder: %lld ms\n",
                static_cast<long long>(ours), static_cast<long long>(peer));
    return listed == kEntries && ours < 1000 ? 0 : 1;
}
