/*
 * Checks the disk-cache reader against a cache that a real browser has just filled from a local
 * test site. The setup step loads one page once and waits until its four responses are on disk;
 * the real-cache tests then list, extract and remove those entries. Tests that damage files work
 * on a private copy of the folder, so the shared cache stays usable. Path building and content
 * decoding are tested at the end with made-up values and need no browser data.
 */
#include "support/cachetestsite.h"
#include "core/net/cachehelpers.h"
#include "core/net/contentdecoding.h"
#include "core/net/urlcache.h"
#include "core/base/userpaths.h"
#include "gui/platform/webbrowser.h"
#include "support/browserwait.h"
#include "support/guitestmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {
// Gives 40 rounds of 256 values, 10240 bytes in all. Zero bytes, line ends and bytes above 127 are
// included, so any handling of the body as text would show up as a difference.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int round = 0; round < 40; ++round)
        for (int value = 0; value < 256; ++value)
            bytes.append(char(value));
    return bytes;
}

const QByteArray kPicture =
    QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                           "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
// The 50 repeats compress well, so the size on the wire clearly differs from the decoded size and
// the tests can tell the two apart.
const QByteArray kStyle = QByteArray("body { color: #123456; } /* 压缩的样式 */\n").repeated(50);
const QByteArray kDocument = allByteValues();
} // namespace

class TestUrlCache : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, because loading the page and waiting for the cache is slow. A
    // failure here makes Qt Test skip the test functions, which all count on these entries.
    void initTestCase()
    {
        QVERIFY(m_site.start());
        // The page pulls in the other three resources itself: the style sheet by link, the picture
        // by tag and the document by script. The script sets the title only after the document's
        // bytes have arrived, which gives the test something to wait for.
        m_site.add(
            "/page.html",
            {"text/html; charset=utf-8",
             "<html><head><link rel=stylesheet href=\"/style.css\"></head><body>"
             "<img src=\"/pic.png\"><script>fetch('/files/doc.bin').then(r => r.arrayBuffer())"
             ".then(() => { document.title = 'fetched'; });</script></body></html>",
             {}});
        m_site.add("/style.css", {"text/css", CacheTestSite::gzip(kStyle), "gzip"});
        m_site.add("/pic.png", {"image/png", kPicture, {}});
        m_site.add("/files/doc.bin", {"application/msword", kDocument, {}});

        WebBrowser browser;
        QVERIFY(navigateAndWait(browser, m_site.url(QStringLiteral("/page.html"))));
        // The page counts as loaded before the script's fetch is done, so the title is polled for
        // up to 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationName(), QStringLiteral("fetched"), 15000);
        // The browser writes its entries shortly after the loads; wait (bounded) for them.
        const QStringList wanted{m_site.url("/page.html"), m_site.url("/style.css"),
                                 m_site.url("/pic.png"), m_site.url("/files/doc.bin")};
        const auto allCached = [&] {
            // Opened anew on each poll, so that every round looks at the present state of the
            // folder.
            const UrlCache cache = UrlCache::forCurrentUser();
            for (const QString& address : wanted)
                if (!cache.find(address))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allCached(), 20000);
    }

    // Four responses were loaded; the browser may store others of its own, so the count is a lower
    // limit. The flag must report that no entry had to be passed over.
    void realCache_listsEveryLoadedResponse()
    {
        bool complete = false;
        const QList<UrlCacheEntry> entries = UrlCache::forCurrentUser().entries(&complete);
        QVERIFY(complete);
        QVERIFY(entries.size() >= 4);
        // The compressed body is stored as sent; its size is the size on the wire.
        const auto style = UrlCache::forCurrentUser().find(m_site.url("/style.css"));
        QVERIFY(style);
        QCOMPARE(style->size, CacheTestSite::gzip(kStyle).size());
        QCOMPARE(style->contentEncoding(), QByteArray("gzip"));
        const auto entry = UrlCache::forCurrentUser().find(m_site.url("/files/doc.bin"));
        QVERIFY(entry);
        QCOMPARE(entry->kind, UrlCacheEntry::Kind::Normal);
        QCOMPARE(entry->size, kDocument.size());
        // The stored headers begin with the status line, not with the first header field.
        QVERIFY(entry->headers.startsWith("HTTP/1.1 200"));
    }

    void realCache_extractsWhatTheServerSent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("binary document") << "/files/doc.bin" << kDocument << "doc.bin";
        QTest::newRow("picture") << "/pic.png" << kPicture << "pic.png";
        QTest::newRow("gzip-compressed, decoded") << "/style.css" << kStyle << "style.css";
    }

    // The local name comes from the last part of the address, and a compressed body is written
    // decoded. The slash added to the folder prefix keeps a sibling folder with a longer name from
    // matching.
    void realCache_extractsWhatTheServerSent()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        QFETCH(QString, fileName);
        QString local;
        QVERIFY(Shell::cachedFilePath(m_site.url(path), local));
        QCOMPARE(QFileInfo(local).fileName(), fileName);
        QVERIFY(local.startsWith(UrlCache::defaultExtractFolder() + QLatin1Char('/')));
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    // On failure the output argument must keep its old value, so it starts with a marker text.
    void lookup_ofUncachedAddress_isNothing()
    {
        QString local = QStringLiteral("unchanged");
        QVERIFY(!Shell::cachedFilePath(m_site.url("/never-loaded.htm"), local));
        QCOMPARE(local, QStringLiteral("unchanged"));
    }

    // Runs last among the real-cache cases: it removes an entry.
    void realCache_removeDeletesTheEntryAndItsCopy()
    {
        UrlCache cache = UrlCache::forCurrentUser();
        const QString address = m_site.url("/pic.png");
        const auto entry = cache.find(address);
        QVERIFY(entry);
        // Asking for the local file writes the extracted copy, so there is something for the
        // removal to delete.
        const QString local = cache.localFile(*entry);
        QVERIFY(QFileInfo::exists(local));
        QVERIFY(cache.remove(address));
        QVERIFY(!cache.find(address));
        // The entry was fetched before the removal, so its file path can still be checked here.
        QVERIFY(!QFileInfo::exists(entry->entryFile));
        QVERIFY(!QFileInfo::exists(local));
        QVERIFY(!cache.remove(address)); // already gone: harmless
        // Removing one address must leave its neighbours alone.
        QVERIFY(cache.find(m_site.url("/files/doc.bin")));
    }

    void brokenCaches_areSkippedNotTrusted_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("entry file cut in half") << "truncate";
        QTest::newRow("entry file cut before its end record") << "truncate-tail";
        QTest::newRow("end record overwritten") << "zero-tail";
        QTest::newRow("garbage index, entries intact") << "bad-index";
        QTest::newRow("key not matching the file name") << "rename";
    }

    // Each row damages a fresh copy of the cache and reads it through an object made before the
    // damage. Harm to the document entry must cost exactly that one entry and clear the complete
    // flag.
    void brokenCaches_areSkippedNotTrusted()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString folder = copyOfRealCache(dir.path());
        QVERIFY(!folder.isEmpty());
        const UrlCache intact(folder, dir.path() + "/copies");
        const auto doc = intact.find(m_site.url("/files/doc.bin"));
        QVERIFY(doc);
        // Taken before the damage, because the number of entries in a real cache is not fixed.
        const qsizetype before = intact.entries().size();
        bool complete = false;

        if (damage == "missing") {
            const UrlCache missing(dir.path() + "/nothing-here", dir.path() + "/copies");
            // A folder that does not exist counts as an empty cache, not as a read error, so the
            // flag is set.
            QVERIFY(missing.entries(&complete).isEmpty());
            QVERIFY(complete);
            QVERIFY(!missing.find(m_site.url("/files/doc.bin")));
            return;
        }
        if (damage == "bad-index") {
            QFile index(folder + "/index");
            QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write("not an index");
            index.close();
            // The same number of entries is found with a ruined index, so the listing has to come
            // from the entry files themselves.
            QCOMPARE(intact.entries(&complete).size(), before);
            QVERIFY(complete);
            return;
        }
        QFile file(doc->entryFile);
        if (damage == "rename") {
            // The new name has the form of an entry file, but the key stored inside belongs to
            // another name, so the entry must be refused.
            QVERIFY(file.rename(folder + "/0123456789abcdef_0"));
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            if (damage == "truncate")
                QVERIFY(file.resize(size / 2));
            else if (damage == "truncate-tail")
                QVERIFY(file.resize(size - 10));
            else {
                file.seek(size - 24);
                file.write(QByteArray(24, '\0'));
            }
            file.close();
        }
        const QList<UrlCacheEntry> left = intact.entries(&complete);
        QCOMPARE(left.size(), before - 1);
        QVERIFY(!complete);
        QVERIFY(!intact.find(m_site.url("/files/doc.bin")));
        // The entry as listed before the damage is not read half-way either.
        QVERIFY(!intact.body(*doc));
        QVERIFY(intact.localFile(*doc).isEmpty());
    }

    void entryChangedAfterListing_bodyIsRefused()
    {
        QTemporaryDir dir;
        const QString folder = copyOfRealCache(dir.path());
        UrlCache cache(folder, dir.path() + "/copies");
        const auto doc = cache.find(m_site.url("/files/doc.bin"));
        QVERIFY(doc);
        // Flip one body byte: the stored checksum no longer matches.
        QFile file(doc->entryFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Skips 24 bytes and the key, then goes 100 bytes into the body. With a key of 60 bytes
        // the offset is 184.
        const qint64 offset = 24 + doc->key.toUtf8().size() + 100;
        file.seek(offset);
        char byte = 0;
        file.getChar(&byte);
        // Reading the byte moved the position on by one, so it is set back before writing.
        file.seek(offset);
        // XOR with a value other than zero always changes the byte; 0x64, for example, becomes
        // 0x31. The file keeps its length, so only the checksum can give the change away.
        file.putChar(char(byte ^ 0x55));
        file.close();
        QVERIFY(!cache.body(*doc));
        // Vanished between listing and reading.
        QVERIFY(QFile::remove(doc->entryFile));
        QVERIFY(!cache.body(*doc));
        // Removing an entry whose file has vanished reports false, the same as for an address that
        // was never there.
        QVERIFY(!cache.remove(doc->address));
    }

    // The addresses try to leave the folder by a bare dot-dot, by slashes that appear only after
    // percent-decoding and by slashes in the query. The one without a file part has no name to
    // offer.
    void localFilePath_staysInsideTheCopiesFolder_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("dot-dot name") << "http://h/a/..";
        QTest::newRow("encoded slash") << "http://h/a/..%2F..%2Fetc%2Fpasswd";
        QTest::newRow("no file part") << "http://h/";
        QTest::newRow("query with slashes") << "http://h/x.asp?u=/../../b";
    }

    // The path is worked out from the entry's fields, so neither folder has to exist. An entry
    // file 0123456789abcdef_0 gives the subfolder 0123456789abcdef.
    void localFilePath_staysInsideTheCopiesFolder()
    {
        QFETCH(QString, address);
        const UrlCache cache(QStringLiteral("/nonexistent"), QStringLiteral("/tmp/copies"));
        UrlCacheEntry entry;
        entry.address = address;
        entry.entryFile = QStringLiteral("/nonexistent/0123456789abcdef_0");
        const QString path = cache.localFilePath(entry);
        QVERIFY2(path.startsWith(QStringLiteral("/tmp/copies/0123456789abcdef/")),
                 qPrintable(path));
        const QString name = path.mid(QStringLiteral("/tmp/copies/0123456789abcdef/").size());
        // What follows the subfolder must be a single real name. An address without a file part
        // therefore needs a substitute name.
        QVERIFY(!name.isEmpty() && !name.contains('/') && name != "." && name != "..");
    }

    // Codings are listed in the order they were applied, so decoding goes from the last to the
    // first. For "br, gzip" the gzip layer comes off first and then br. With "gzip, br" on plain
    // br data, the br step yields the text, which then fails as gzip.
    void decode_table_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray text = "压缩的正文 br body, br body, br body!";
        // The length is given because the data contains zero bytes, which would end a plain C
        // string early. These bytes are the compressed form of the text above, so changing that
        // text means making them again.
        const QByteArray br("\x1b\x29\x00\x00\xe4\xe9\x91\x96\xa7\xd4\xf2\xb6\x2c\x6f\x3b\x7c\x3b"
                            "\x1e\xae\xa7\xc3\xc1\x6e\xfa\x2a\x45\xa4\x0a\xa6\xff\xa3\xd7\x3b\xb5"
                            "\x22\xef\xce\xd9\x80\x0d\x58\xc5\x09\x02",
                            44);
        const QByteArray zlibWrapped = qCompress(text).mid(4); // without Qt's length prefix
        // Drops the 2-byte zlib header and the 4-byte checksum at the end, 6 bytes in total. A
        // wrapped stream of 50 bytes leaves 44, starting at offset 2.
        const QByteArray rawDeflate = zlibWrapped.mid(2, zlibWrapped.size() - 6);
        QTest::newRow("identity") << text << QByteArray("identity") << true << text;
        QTest::newRow("none") << text << QByteArray() << true << text;
        QTest::newRow("gzip") << CacheTestSite::gzip(text) << QByteArray("gzip") << true << text;
        QTest::newRow("x-gzip, upper case")
            << CacheTestSite::gzip(text) << QByteArray("X-GZIP") << true << text;
        QTest::newRow("deflate, zlib wrapped")
            << zlibWrapped << QByteArray("deflate") << true << text;
        QTest::newRow("deflate, raw") << rawDeflate << QByteArray("deflate") << true << text;
        QTest::newRow("br") << br << QByteArray("br") << true << text;
        QTest::newRow("gzip then br") << br << QByteArray("gzip, br") << false << QByteArray();
        QTest::newRow("br inside gzip")
            << CacheTestSite::gzip(br) << QByteArray("br, gzip") << true << text;
        // The gzip trailer is 8 bytes long, so cutting 12 also removes compressed data.
        QTest::newRow("cut-off gzip")
            << CacheTestSite::gzip(text).chopped(12) << QByteArray("gzip") << false << QByteArray();
        QTest::newRow("cut-off br") << br.chopped(5) << QByteArray("br") << false << QByteArray();
        QTest::newRow("garbage gzip")
            << QByteArray("plain text") << QByteArray("gzip") << false << QByteArray();
        // An unknown coding gives no result, instead of handing the bytes on as if they were
        // plain.
        QTest::newRow("unknown coding") << text << QByteArray("compress") << false << QByteArray();
    }

    void decode_table()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, expected);
        const std::optional<QByteArray> decoded = ContentDecoding::decode(bytes, encoding);
        // Compared before the value is used, since reading an empty optional is undefined.
        QCOMPARE(decoded.has_value(), decodes);
        if (decodes)
            QCOMPARE(*decoded, expected);
    }

private:
    // A private copy of the browser's cache folder, so damage stays in the copy.
    static QString copyOfRealCache(const QString& target)
    {
        // An empty result tells the caller that there is no cache folder to copy.
        const QString source = UrlCache::forCurrentUser().entryFolder();
        if (source.isEmpty())
            return {};
        const QString folder = target + "/cache";
        // Needed first, because QFile::copy does not create the target folder.
        QDir().mkpath(folder);
        for (const QFileInfo& info : QDir(source).entryInfoList(QDir::Files))
            QFile::copy(info.filePath(), folder + "/" + info.fileName());
        return folder;
    }

    // A member rather than a local of the setup step, because the tests go on building addresses
    // from it for the whole run.
    CacheTestSite m_site;
};

ZIYUAN_TEST_MAIN(TestUrlCache)
#include "test_urlcache.moc"
