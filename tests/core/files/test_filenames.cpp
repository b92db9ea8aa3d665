/*
 * Checks string functions that make file names legal, take paths and web addresses apart and
 * format durations; the inputs are plain strings and no file is created. Rows are filled by a
 * function ending in _data and consumed by the function of the same name without that ending,
 * which Qt Test runs once per row. Values travel through columns matched by name and type, so
 * QFETCH and QTEST must name a column exactly as the _data function added it. Rows share no state,
 * so their order does not matter.
 */
#include "core/files/filenames.h"
#include "core/files/urlparts.h"
#include "support/testenvironment.h"

using namespace FileUtils;

namespace {
QString repeated(const QString& part, int times)
{
    return part.repeated(times);
}
// One UTF-16 unit, but 3 bytes in UTF-8 and 2 in GBK. The same text is therefore cut at different
// places by legalFileName, which has a UTF-8 limit, and leftByAnsiBytes, which counts double-byte
// units.
const QString kHan = QStringLiteral("中");
// A surrogate pair: two UTF-16 units and 4 bytes in UTF-8. A cut that counted single QChars could
// leave half of it behind.
const QString kEmoji = QStringLiteral("\U0001F600");
} // namespace

// Qt Test finds the tests through the meta-object and runs the private slots. A test function
// placed outside that section would compile but not run.
class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    // Forbidden characters, line breaks and NUL are dropped without a substitute, dots are
    // stripped at both ends but kept inside, and spaces stay. A name made of nothing but such
    // characters comes out empty, so a caller has to expect an empty result.
    void legalFileName_cases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forbidden and dots") << "..a:b*c?."
                                            << "abc";
        QTest::newRow("only forbidden") << "\\/:*?\"<>|"
                                        << "";
        QTest::newRow("slash removed, nothing substituted") << "a/b"
                                                            << "ab";
        QTest::newRow("line breaks") << "line\r\nbreak\n\r"
                                     << "linebreak";
        // The explicit length 3 is needed: without it fromUtf16 stops at the NUL and the row would
        // only test "a".
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << "ab";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("dots around slash") << "./.."
                                           << "";
        QTest::newRow("spaces kept") << " spaced name "
                                     << " spaced name ";
        QTest::newRow("inner dots kept") << "a..b.doc"
                                         << "a..b.doc";
        // Cut by the double-byte rule, then to fit a file name with counter and extension.
        QTest::newRow("500 ASCII") << repeated("a", 500) << repeated("a", 239);
        // The long rows fit a budget of 239 UTF-8 bytes. 79 Chinese characters take 79 * 3 = 237
        // bytes, and an 80th would make 240.
        QTest::newRow("300 Chinese") << repeated(kHan, 300) << repeated(kHan, 79);
        // The two letters use up the 2 bytes the row above leaves free: 2 + 237 = 239, so 79
        // Chinese characters still fit.
        QTest::newRow("ASCII then Chinese at the cut")
            << "ab" + repeated(kHan, 300) << "ab" + repeated(kHan, 79);
        // One pair takes 1 + 3 = 4 bytes. 59 pairs make 236, one more "x" makes 237, and the
        // Chinese character after it would reach 240.
        QTest::newRow("1000 mixed") << repeated("x" + kHan, 500) << repeated("x" + kHan, 59) + "x";
        // 59 emoji take 59 * 4 = 236 bytes. The 3 bytes left cannot hold another one, so it goes
        // as a whole instead of leaving one surrogate.
        QTest::newRow("emoji never split") << repeated(kEmoji, 100) << repeated(kEmoji, 59);
    }

    void legalFileName_cases()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString legal = legalFileName(name);
        QCOMPARE(legal, expected);
        // Converted to UTF-8 first because QString::size() counts UTF-16 units: 79 Chinese
        // characters have size 79 but take 237 bytes.
        QVERIFY(legal.toUtf8().size() <= kMaxNameBytes - kNameSuffixReserve);
    }

    // A limit of n means 2 * n bytes as GBK would store the text, where an ASCII character costs 1
    // and a Chinese one 2. Shorter text comes back unchanged, and a limit of zero or below gives
    // an empty string.
    void leftByAnsiBytes_cases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ASCII at 2n") << "abcde" << 2 << "abcd";
        QTest::newRow("500 ASCII at 200") << repeated("a", 500) << 200 << repeated("a", 400);
        QTest::newRow("300 Chinese at 200") << repeated(kHan, 300) << 200 << repeated(kHan, 200);
        // The limit is 2 bytes. "a" takes the first, and the Chinese character would need the
        // second and a third, so it is left out whole and one byte stays unused.
        QTest::newRow("half character dropped") << "a" + kHan << 1 << "a";
        QTest::newRow("Chinese fits") << kHan + "a" << 1 << kHan;
        QTest::newRow("shorter unchanged") << "中文abc" << 10 << "中文abc";
        QTest::newRow("zero") << "abc" << 0 << "";
        QTest::newRow("negative") << "abc" << -1 << "";
        // A character without a GBK code is charged 2 bytes. The emoji thus fills the limit of 2
        // with both surrogates kept together, and "x" is cut.
        QTest::newRow("outside GBK counts two") << kEmoji + "x" << 1 << kEmoji;
    }

    void leftByAnsiBytes_cases()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QFETCH(QString, expected);
        QCOMPARE(leftByAnsiBytes(text, units), expected);
    }

    // Slashes and backslashes both separate, and the name is what follows the last one, trimmed.
    // Without the extension it is cut at its last dot only, so name.tar.gz becomes name.tar.
    void fileNameFromPath_cases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withoutExtension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("backslashes") << "C:\\x\\a.doc" << false << "a.doc";
        QTest::newRow("slashes, no extension") << "/home/u/a.doc" << true << "a";
        QTest::newRow("last dot, trimmed") << "/a/b/ name.tar.gz " << true << "name.tar";
        QTest::newRow("no separator") << "plain.txt" << false << "plain.txt";
        // An address gets no special treatment here, so the query stays part of the name.
        QTest::newRow("address") << "http://h/p/f.asp?x=1" << false << "f.asp?x=1";
        QTest::newRow("trailing separator") << "/a/b/" << false << "";
    }

    void fileNameFromPath_cases()
    {
        QFETCH(QString, path);
        QFETCH(bool, withoutExtension);
        QFETCH(QString, expected);
        QCOMPARE(fileNameFromPath(path, withoutExtension), expected);
    }

    // Up to 6 characters after the last dot count as an extension. The 8 of "version2" do not, and
    // the whole name then becomes the base. splitPath also returns the folder, with backslashes
    // turned into slashes and the closing slash kept, or empty if the path has none.
    void splitPath_cases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileExtension"); // splitFileName
        QTest::addColumn<QString>("fileBase");
        QTest::addColumn<QString>("folder"); // splitPath
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("base");
        QTest::newRow("4 after the dot") << "C:\\x\\archive.tar.gz7z"
                                         << "gz7z"
                                         << "archive.tar"
                                         << "C:/x/"
                                         << "gz7z"
                                         << "archive.tar";
        QTest::newRow("8 after the dot") << "notes.version2"
                                         << ""
                                         << "notes.version2"
                                         << ""
                                         << ""
                                         << "notes.version2";
        QTest::newRow("6 after the dot") << "/d/a.abcdef"
                                         << "abcdef"
                                         << "a"
                                         << "/d/"
                                         << "abcdef"
                                         << "a";
        QTest::newRow("trimmed parts") << " /home/u/report .doc "
                                       << "doc"
                                       << "report"
                                       << "/home/u/"
                                       << "doc"
                                       << "report";
        QTest::newRow("no dot") << "/x/noext"
                                << ""
                                << "noext"
                                << "/x/"
                                << ""
                                << "noext";
        // The one row where the two functions disagree: splitFileName takes "doc" as the extension
        // and leaves the base empty, while splitPath keeps ".doc" as the base and reports no
        // extension.
        QTest::newRow("dot name") << "/x/.doc"
                                  << "doc"
                                  << ""
                                  << "/x/"
                                  << ""
                                  << ".doc";
    }

    void splitPath_cases()
    {
        QFETCH(QString, path);
        QString base;
        QTEST(splitFileName(path, &base), "fileExtension");
        QTEST(base, "fileBase");
        QString extension;
        // Writes into the same base variable, so the value from splitFileName has to be checked
        // before this call.
        QTEST(splitPath(path, &extension, &base), "folder");
        QTEST(extension, "extension");
        QTEST(base, "base");
    }

    // A number is split off only from the last bracket pair, when that pair closes the name and
    // has something before it. Otherwise the number is empty and the base is the whole name. The
    // digits come back as text with their leading zeros.
    void splitNumberSuffix_cases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("base");
        QTest::newRow("counter") << "report[0003]"
                                 << "0003"
                                 << "report";
        QTest::newRow("spaces inside") << "report[ 12 ]"
                                       << "12"
                                       << "report";
        QTest::newRow("not a number") << "a[x]"
                                      << ""
                                      << "a[x]";
        QTest::newRow("empty base") << "[5]"
                                    << ""
                                    << "[5]";
        QTest::newRow("not at the end") << "a[1]b"
                                        << ""
                                        << "a[1]b";
        QTest::newRow("empty brackets") << "a[]"
                                        << ""
                                        << "a[]";
        QTest::newRow("last pair") << "a[1][2]"
                                   << "2"
                                   << "a[1]";
        QTest::newRow("infinite is no number") << "a[inf]"
                                               << ""
                                               << "a[inf]";
    }

    void splitNumberSuffix_cases()
    {
        QFETCH(QString, name);
        QString base;
        QTEST(splitNumberSuffix(name, &base), "number");
        QTEST(base, "base");
    }

    void removeLineBreaks_cases()
    {
        // 12 is the number of units in the literal, NUL included; without it the text would end
        // after "d" and "e" would never be tested. The NUL is removed along with the line breaks.
        QCOMPARE(removeLineBreaks(QString::fromUtf16(u"a\r\nb\rc\nd\0e\n\r", 12)),
                 QStringLiteral("abcde"));
    }

    // Fractions are cut off, not rounded, so 59.9 gives 59. Larger units that are zero are left
    // out, but below a unit that is shown the smaller ones follow even at zero. Hours do not roll
    // over into days: 90061 = 25 * 3600 + 1 * 60 + 1.
    void formatDuration_cases_data()
    {
        QTest::addColumn<float>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59.9") << 59.9f << "59秒";
        QTest::newRow("one hour") << 3600.0f << "1小时0分钟0秒";
        QTest::newRow("hour and seconds") << 3605.0f << "1小时0分钟5秒";
        QTest::newRow("minutes") << 61.0f << "1分钟1秒";
        QTest::newRow("zero") << 0.0f << "0秒";
        QTest::newRow("over a day") << 90061.0f << "25小时1分钟1秒";
        QTest::newRow("negative") << -5.0f << "0秒";
        // NaN compares false with every number, so a plain "below zero" test lets it through, and
        // converting it to an integer is undefined in C++. It has to end up as zero seconds like a
        // negative value.
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << "0秒";
    }

    void formatDuration_cases()
    {
        QFETCH(float, seconds);
        QTEST(formatDuration(seconds), "expected");
    }

    void urlRoot_cases_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("port and path") << "http://host:81/a/b.htm"
                                       << "http://host:81";
        QTest::newRow("host only") << "http://host"
                                   << "http://host";
        // Nothing stands between the second and third slash, so there is no host to end the root
        // at, and the address comes back whole.
        QTest::newRow("empty host") << "http:///x"
                                    << "http:///x";
        QTest::newRow("no scheme") << "www.a.com/x/y"
                                   << "www.a.com";
        QTest::newRow("no scheme, short") << "ab/c"
                                          << "ab/c";
        QTest::newRow("empty") << ""
                               << "";
    }

    void urlRoot_cases()
    {
        QFETCH(QString, address);
        QTEST(urlRoot(address), "expected");
    }

    // Name and extension follow different rules: a query stays in the name but ends the extension,
    // while a fragment is in neither. The extension may again have up to 6 characters.
    void fileNameFromUrl_cases_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::newRow("query") << "http://host/path/file.asp?id=3"
                               << "asp"
                               << "file.asp?id=3";
        QTest::newRow("fragment") << "http://host/a/b.htm#top"
                                  << "htm"
                                  << "b.htm";
        // Slashes and dots inside the query must not count. A search for the last slash of the
        // whole address would give "y.doc" with the extension "doc".
        QTest::newRow("embedded address") << "http://host/dl.aspx?u=http://x/y.doc"
                                          << "aspx"
                                          << "dl.aspx?u=http://x/y.doc";
        QTest::newRow("7 after the dot") << "http://host/a.abcdefg"
                                         << ""
                                         << "a.abcdefg";
        QTest::newRow("6 after the dot") << "http://host/a.abcdef"
                                         << "abcdef"
                                         << "a.abcdef";
        QTest::newRow("folder address") << "http://host/"
                                        << ""
                                        << "";
        QTest::newRow("local path") << "C:\\cache\\a.gif"
                                    << "gif"
                                    << "a.gif";
        QTest::newRow("quote cuts") << "http://h/x.jpg'onload"
                                    << "jpg"
                                    << "x.jpg";
    }

    void fileNameFromUrl_cases()
    {
        QFETCH(QString, address);
        QString name;
        // This call also fills name, so the check of name has to come after it.
        QTEST(fileNameFromUrl(address, &name), "extension");
        QTEST(name, "name");
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it; otherwise the meta-object code is missing when the test is linked.
ZIYUAN_CORE_TEST_MAIN(TestFileNames)
#include "test_filenames.moc"
