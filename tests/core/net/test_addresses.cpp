// How addresses and proxies written by users become what the transfer engine uses.
#include "core/net/httptransfer.h"
#include "core/net/proxytext.h"
#include "support/testenvironment.h"

class TestAddresses : public QObject
{
    Q_OBJECT

private slots:
    void sendable_onlySpacesAndNonAsciiEncoded_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << "http://h/a/b.pdf?x=1" << QByteArray("http://h/a/b.pdf?x=1");
        QTest::newRow("lone percent and escapes stay")
            << "http://h/p?q=100%&e=%2B%u8BED" << QByteArray("http://h/p?q=100%&e=%2B%u8BED");
        QTest::newRow("space and Chinese")
            << "https://h/a b/中.doc" << QByteArray("https://h/a%20b/%E4%B8%AD.doc");
        QTest::newRow("surrounding blanks dropped") << "  http://h/x \n"
                                                    << QByteArray("http://h/x");
        QTest::newRow("line break inside") << "http://h/a\r\nb" << QByteArray("http://h/a%0D%0Ab");
        QTest::newRow("host beyond ASCII left to libcurl")
            << "http://例子.测试/a" << QByteArray("http://例子.测试/a");
    }

    void sendable_onlySpacesAndNonAsciiEncoded()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, sent);
        QCOMPARE(HttpTransfer::sendableAddress(address), sent);
    }

    void proxy_parsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("parsedPort");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("host and port apart") << "proxy.test"
                                             << "3128"
                                             << "proxy.test" << 3128 << ""
                                             << "";
        QTest::newRow("host:port") << "10.0.0.1:8080"
                                   << ""
                                   << "10.0.0.1" << 8080 << ""
                                   << "";
        QTest::newRow("login") << "me:p@ss:w@proxy.test:81"
                               << ""
                               << "proxy.test" << 81 << "me"
                               << "p@ss:w";
        QTest::newRow("IPv6 in brackets") << "[::1]:3128"
                                          << ""
                                          << "::1" << 3128 << ""
                                          << "";
        QTest::newRow("IPv6 bare, port apart") << "fe80::1"
                                               << "8080"
                                               << "fe80::1" << 8080 << ""
                                               << "";
        QTest::newRow("scheme written") << "http://u:p@h:99/"
                                        << ""
                                        << "h" << 99 << "u"
                                        << "p";
        QTest::newRow("no port") << "proxy.test"
                                 << ""
                                 << "" << 0 << ""
                                 << "";
        QTest::newRow("port out of range") << "proxy.test:70000"
                                           << ""
                                           << "" << 0 << ""
                                           << "";
    }

    void proxy_parsed()
    {
        QFETCH(QString, text);
        QFETCH(QString, port);
        QFETCH(QString, host);
        QFETCH(int, parsedPort);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const HttpProxy proxy = ProxyText::parse(text, port);
        QCOMPARE(proxy.host, host);
        QCOMPARE(proxy.port, parsedPort);
        QCOMPARE(proxy.user, user);
        QCOMPARE(proxy.password, password);
    }

    void proxy_loginNeverInTheStoredText()
    {
        QCOMPARE(ProxyText::withoutLogin(QStringLiteral("me:secret@proxy.test")),
                 QStringLiteral("proxy.test"));
        QCOMPARE(ProxyText::withoutLogin(QStringLiteral("http://me:secret@proxy.test:81")),
                 QStringLiteral("http://proxy.test:81"));
        QCOMPARE(ProxyText::withoutLogin(QStringLiteral("proxy.test")),
                 QStringLiteral("proxy.test"));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestAddresses)
#include "test_addresses.moc"
