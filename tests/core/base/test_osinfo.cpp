/*
 * Checks the system version text, which is put together from an os-release file and a kernel
 * version. The table test passes both in, so its texts do not depend on the machine, while the
 * other two tests compare with the running kernel. When the file gives no usable name, the text is
 * that of osName().
 */
#include "core/base/osinfo.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

class TestOsInfo : public QObject
{
    Q_OBJECT

private slots:
    void versionText_data()
    {
        QTest::addColumn<QByteArray>("osRelease"); // null: no file
        QTest::addColumn<QString>("expected");     // empty: the kernel-only text
        // PRETTY_NAME is preferred to NAME, and VERSION_ID to VERSION: the text shows 12, not "12
        // (bookworm)".
        QTest::newRow("Debian")
            << QByteArray(
                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                   "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n")
            << "Debian GNU/Linux 12 (bookworm) 版本:12 (内部版本:6.1.0-test)";
        // Without a VERSION_ID, BUILD_ID takes its place.
        QTest::newRow("rolling release")
            << QByteArray("NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch Linux\"\nBUILD_ID=rolling\n")
            << "Arch Linux 版本:rolling (内部版本:6.1.0-test)";
        // With no version at all, the kernel version fills both places.
        QTest::newRow("name only, no version")
            << QByteArray("NAME=Gentoo\n") << "Gentoo 版本:6.1.0-test (内部版本:6.1.0-test)";
        QTest::newRow("quotes, escapes, comments, CR LF")
            << QByteArray("# comment\r\nPRETTY_NAME='My \"OS\"'\r\nVERSION_ID=\"1.\\\"2\\\"\"\r\n")
            << "My \"OS\" 版本:1.\"2\" (内部版本:6.1.0-test)";
        QTest::newRow("empty file") << QByteArray("") << "";
        // The explicit length keeps the leading zero byte, at which a plain C string would end.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe\x01=\n=\n", 8) << "";
        QTest::newRow("missing file") << QByteArray() << "";
    }

    void versionText()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("os-release");
        // Null and empty differ here: the "empty file" row still creates a file.
        if (!osRelease.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(osRelease);
        }
        // This text names the running kernel, so the table cannot hold it.
        if (expected.isEmpty())
            expected = OsInfo::osName();
        QCOMPARE(OsInfo::osVersionText(path, QStringLiteral("6.1.0-test")), expected);
    }

    void osName_namesKernelAndRelease()
    {
        const QString name = OsInfo::osName();
        QVERIFY(name.startsWith(QStringLiteral("Linux [Version: ")));
        QVERIFY(name.endsWith(QSysInfo::kernelVersion() + "]"));
    }

    void versionText_ofThisMachineEndsWithKernel()
    {
        const QString text = OsInfo::osVersionText();
        QVERIFY2(text.endsWith(QStringLiteral("(内部版本:") + QSysInfo::kernelVersion() + ")") ||
                     text == OsInfo::osName(),
                 qPrintable(text));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestOsInfo)
#include "test_osinfo.moc"
