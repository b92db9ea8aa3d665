/*
 * Checks a find-and-replace that runs over the addresses and referers of a whole download list.
 * Each test fills a list, calls replaceAll() and reads the rows back through keys() and
 * referers(). The addresses serve as the key of a row, so the tests also look rows up by their new
 * key and check that two rows never end up with the same one. The returned outcome counts the rows
 * that kept their old addresses, and completionMessage() builds its text from that count.
 */
#include "core/download/downloadlist.h"
#include "core/download/urlbatchreplace.h"
#include "support/testenvironment.h"

class TestUrlBatchReplace : public QObject
{
    Q_OBJECT

    static void fill(DownloadList& list, const QList<QPair<QString, QString>>& rows)
    {
        // QVERIFY returns only from this helper. After a rejected row the calling test goes on
        // with a shorter list, and its later comparisons fail as well.
        for (const auto& [addresses, referer] : rows)
            QVERIFY(list.add(addresses, QStringLiteral("n"), {}, QStringLiteral("/d/"), referer));
    }

    static QStringList keys(const DownloadList& list)
    {
        QStringList keys;
        for (const DownloadItem& row : list.items())
            keys << row.addresses;
        return keys;
    }

    static QStringList referers(const DownloadList& list)
    {
        QStringList referers;
        for (const DownloadItem& row : list.items())
            referers << row.referer;
        return referers;
    }

private slots:
    void replace_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("referers");
        // A row's key holds its candidate addresses joined by a bar. OLD.site matches both
        // old.site and OLD.SITE, so both candidates and the referer change.
        QTest::newRow("other letter case, every occurrence, both candidates")
            << "OLD.site"
            << "new.site" << QStringList{"http://new.site/a|http://new.site/b", "http://x/c"}
            << QStringList{"http://new.site/p", ""};
        QTest::newRow("empty replacement removes")
            << ".site"
            << "" << QStringList{"http://old/a|http://OLD/b", "http://x/c"}
            << QStringList{"http://old/p", ""};
        QTest::newRow("not found: unchanged")
            << "zzz"
            << "y" << QStringList{"http://old.site/a|http://OLD.SITE/b", "http://x/c"}
            << QStringList{"http://old.site/p", ""};
        // The search begins with a space, which no address contains. If it were trimmed, http
        // would match and every address would start with ftp.
        QTest::newRow("used as typed, spaces included")
            << " http"
            << "ftp" << QStringList{"http://old.site/a|http://OLD.SITE/b", "http://x/c"}
            << QStringList{"http://old.site/p", ""};
    }

    void replace()
    {
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, referers);
        DownloadList list;
        fill(list,
             {{"http://old.site/a|http://OLD.SITE/b", "http://old.site/p"}, {"http://x/c", ""}});
        const UrlBatchReplace::Outcome outcome =
            UrlBatchReplace::replaceAll(list, find, replacement);
        QCOMPARE(outcome.keptAddresses, 0);
        // The class name is needed here because the fetched local variables keys and referers hide
        // the static helpers.
        QCOMPARE(TestUrlBatchReplace::keys(list), keys);
        QCOMPARE(TestUrlBatchReplace::referers(list), referers);
        // The new key finds its row.
        QCOMPARE(list.positionOf(list.idOf(keys.first())), 1);
        QCOMPARE(UrlBatchReplace::completionMessage(outcome), QStringLiteral("全部网址替换完成！"));
    }

    void replace_duplicateAddressKeepsTheOldKey()
    {
        DownloadList list;
        fill(list, {{"http://a/1", "http://a/page"},
                    {"http://b/1", "http://b/page"},
                    {"http://A/2", ""},
                    {"http://x/y", ""}});
        const UrlBatchReplace::Outcome outcome = UrlBatchReplace::replaceAll(
            list, QStringLiteral("http://a/"), QStringLiteral("http://b/"));
        // Row 1 would take row 2's address: it keeps its own, its referer still changes.
        QCOMPARE(keys(list), (QStringList{"http://a/1", "http://b/1", "http://b/2", "http://x/y"}));
        QCOMPARE(referers(list).first(), QStringLiteral("http://b/page"));
        QCOMPARE(outcome.keptAddresses, 1);
        QCOMPARE(list.count(), 4); // no row lost
        // Positions count from 1. Row 1 must still be found under its old key, and row 3 under its
        // new one.
        QCOMPARE(list.positionOf(list.idOf(QStringLiteral("http://a/1"))), 1);
        QCOMPARE(list.positionOf(list.idOf(QStringLiteral("http://b/2"))), 3);

        // A whole address replaced by nothing would leave the row without one.
        QCOMPARE(UrlBatchReplace::replaceAll(list, QStringLiteral("http://x/y"), {}).keptAddresses,
                 1);
        QCOMPARE(list.addresses(4), QStringLiteral("http://x/y"));

        // This is the outcome of the first replacement, with one row kept, so the text goes on
        // after the first line and names 1 item.
        const QString message = UrlBatchReplace::completionMessage(outcome);
        QVERIFY(message.startsWith(QStringLiteral("全部网址替换完成！\n")));
        QVERIFY(message.contains(QStringLiteral("有1项")));
    }

    void replace_emptySearchOrListChangesNothing()
    {
        DownloadList list;
        // The list has no rows yet, so nothing can be kept back and the count is 0.
        QCOMPARE(UrlBatchReplace::replaceAll(list, QStringLiteral("a"), QStringLiteral("b"))
                     .keptAddresses,
                 0);
        fill(list, {{"http://a/1", "r"}});
        // An empty text can be found at every position of a string. Replacing it would scatter b
        // through the address, so the call has to leave the row as it was.
        UrlBatchReplace::replaceAll(list, QString(), QStringLiteral("b"));
        QCOMPARE(keys(list), QStringList{"http://a/1"});
        QCOMPARE(UrlBatchReplace::emptySearchMessage(), QStringLiteral("请输入字符串！"));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestUrlBatchReplace)
#include "test_urlbatchreplace.moc"
