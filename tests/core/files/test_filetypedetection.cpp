/*
 * Checks that a file's type is found from its bytes, that a file with the wrong extension is
 * renamed to match, and that the command line tool reports types and failures. Byte patterns are
 * built in memory by small helpers, written to a temporary folder by writeFile and read back from
 * disk by the code under test. That folder is deleted with its QTemporaryDir object, so the object
 * has to outlive the last check. The final tests start the ziyuan-cli program, which must already
 * exist in the build folder.
 */
#include "core/files/filetypedetection.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace FileTypeDetection;

namespace {

// Two hex digits make one byte, so "C8000000" gives 4 bytes. fromHex skips characters that are not
// hex digits, so a typing error shortens the pattern instead of failing.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Bytes placed at offsets of an otherwise zero-filled buffer of the given size.
QByteArray layout(qsizetype size, const QList<QPair<int, QByteArray>>& parts)
{
    QByteArray bytes(size, '\0');
    // Parts are applied in list order, and a later one wins where two overlap. Each replaces as
    // many bytes as it brings, so the buffer keeps its size as long as every part ends inside it.
    // The rows that test offsets from the end of the file rely on that.
    for (const auto& [offset, part] : parts)
        bytes.replace(offset, part.size(), part);
    return bytes;
}

// The QFile is closed when it goes out of scope on return, which flushes the bytes, so the path
// can be handed to a reader at once. An existing file of the same name is overwritten.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray page(qsizetype size)
{
    QByteArray html = "<HTML lang=\"zh\"><head><TITLE>login</TITLE></head><body>";
    // Pads with spaces to exactly the given size, so two pages differ in length alone and show the
    // effect of the size limit. The size must not be smaller than the markup itself.
    html.append(size - html.size(), ' ');
    return html;
}

QByteArray caaText(bool complete)
{
    QByteArray text = "[TARGET]\nA1=1\nA2=2\nB1=3\nB2=4\nC1=5\nC2=6\nD1=7\nD2=8\n";
    if (complete)
        text += "doctype=caa\n";
    // Both variants end up 2048 bytes long, so the doctype line is the one thing that separates
    // the recognised text from the other.
    text.append(2048 - text.size(), ' ');
    return text;
}

} // namespace

class TestFileTypeDetection : public QObject
{
    Q_OBJECT

private slots:
    // An empty expected string means that no type was recognised. In the 64-byte rows the zero
    // filling leaves the listed parts as the only content, so no other signature can decide the
    // result.
    void detect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pdf, 5 bytes") << QByteArray("%PDF-") << "pdf";
        QTest::newRow("caj") << layout(64, {{0, hex("C8000000")}}) << "caj";
        QTest::newRow("mp4 ftyp at 4") << layout(64, {{4, QByteArray("ftyp")}}) << "mp4";
        // Two different beginnings give kdh. A file that starts with CAJ is not typed as caj,
        // which belongs to the C8 beginning above.
        QTest::newRow("kdh from CAJ") << layout(64, {{0, hex("43414A00")}}) << "kdh";
        QTest::newRow("kdh from KDH") << layout(64, {{0, QByteArray("KDH ")}}) << "kdh";
        QTest::newRow("nh") << layout(64, {{0, hex("484E0000")}}) << "nh";
        QTest::newRow("tif") << layout(64, {{0, hex("49492A00")}}) << "tif";
        QTest::newRow("rtf") << layout(64, {{0, QByteArray("{\\rtf1")}}) << "rtf";
        QTest::newRow("exe") << layout(64, {{0, QByteArray("MZ")}}) << "exe";
        QTest::newRow("rar") << layout(64, {{0, QByteArray("Rar!")}}) << "rar";
        // This row and the next two share their first six bytes and part at offset 6: 00 there
        // gives zip, 06 gives docx, and 08 gives no type at all.
        QTest::newRow("zip") << layout(64, {{0, hex("504B03041400000008")}}) << "zip";
        QTest::newRow("docx") << layout(64, {{0, hex("504B0304140006000800")}}) << "docx";
        QTest::newRow("other zip header") << layout(64, {{0, hex("504B0304140008000800")}}) << "";
        QTest::newRow("swf") << layout(64, {{0, hex("43575306")}}) << "swf";
        QTest::newRow("rm") << layout(64, {{0, QByteArray(".RMF")}}) << "rm";
        QTest::newRow("wma") << layout(64, {{0, hex("3026B2758E")}}) << "wma";
        QTest::newRow("mp3 ID3") << layout(64, {{0, hex("49443303")}}) << "mp3";
        QTest::newRow("png") << layout(64, {{0, hex("89504E470D0A1A0A")}}) << "png";
        QTest::newRow("gif") << layout(64, {{0, QByteArray("GIF89a")}}) << "gif";
        QTest::newRow("jpg exif") << layout(64, {{0, hex("FFD8FFE1")},
                                                 {4, hex("1234")},
                                                 {6, QByteArray("Exif")},
                                                 {12, hex("4D4D002A")}})
                                  << "jpg";
        // The Exif text alone is not enough. With 4D4D002A at offset 12 the row above gives jpg,
        // with 49492A00 there the type stays empty.
        QTest::newRow("jpg exif wrong byte order")
            << layout(64, {{0, hex("FFD8FFE1")}, {6, QByteArray("Exif")}, {12, hex("49492A00")}})
            << "";
        QTest::newRow("jpg jfif") << layout(64, {{0, hex("FFD8FFE000104A464946")}}) << "jpg";
        // doc, xls and ppt begin with the same 8 bytes, so a second mark further in has to decide:
        // at 512 for doc and xls, at 515 for ppt. The buffers are 600 bytes long to reach past it.
        // If the mark is absent or the file ends earlier, no type is given.
        QTest::newRow("doc") << layout(600, {{0, hex("D0CF11E0A1B11AE1")}, {512, hex("ECA5C100")}})
                             << "doc";
        QTest::newRow("xls") << layout(600, {{0, hex("D0CF11E0A1B11AE1")}, {512, hex("09081000")}})
                             << "xls";
        QTest::newRow("ppt") << layout(600, {{0, hex("D0CF11E0A1B11AE1")}, {515, hex("F0")}})
                             << "ppt";
        QTest::newRow("compound, nothing at 512")
            << layout(600, {{0, hex("D0CF11E0A1B11AE1")}}) << "";
        QTest::newRow("compound too short for 512")
            << layout(300, {{0, hex("D0CF11E0A1B11AE1")}}) << "";
        // The Exif signature extends to offset 15, beyond these 12 bytes. The result is empty even
        // though the text holds html and body tags.
        QTest::newRow("12 bytes of text: JPEG test reaches past the buffer")
            << QByteArray("<html><body>") << "";
        QTest::newRow("2 bytes: first test reaches past") << QByteArray("%P") << "";
        QTest::newRow("empty file") << QByteArray() << "";
        // 400 - 128 = 272 is where the last 128 bytes begin. The next row puts the same tag at 271
        // and gets no type, so the position has to match exactly.
        QTest::newRow("mp3 tag at the end")
            << layout(400, {{400 - 128, QByteArray("TAGtitle")}}) << "mp3";
        QTest::newRow("tag not in the last 128 bytes")
            << layout(400, {{400 - 129, QByteArray("TAGtitle")}}) << "";
        // Same markup, different length: 30 KB is still recognised as a page and 250 KB is not, so
        // the size limit lies between the two.
        QTest::newRow("login page of 30 KB") << page(30 * 1024) << "htm";
        QTest::newRow("login page of 250 KB") << page(250 * 1024) << "";
        QTest::newRow("html without title, head or body")
            << QByteArray("<html lang=x>just text, nothing else here</html>") << "";
        QTest::newRow("caa markers") << caaText(true) << "caa";
        QTest::newRow("caa marker missing") << caaText(false) << "";
    }

    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The name f.bin gives no hint, so the type has to come from the bytes.
        QCOMPARE(detectFileType(writeFile(dir, QStringLiteral("f.bin"), bytes)), expected);
    }

    void detect_missingFileOrFolderGivesEmpty()
    {
        QTemporaryDir dir;
        // The .pdf ending must not produce a type when there is no file to read.
        QCOMPARE(detectFileType(dir.filePath(QStringLiteral("none.pdf"))), QString());
        QCOMPARE(detectFileType(dir.path()), QString());
    }

    // name and type are passed in and changed in place, and the returned bool tells whether a
    // correction was made. The expected columns hold their values after the call.
    void correct_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("takenAlready");
        QTest::addColumn<bool>("expectedResult");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedType");
        QTest::newRow("pdf saved as doc")
            << "doc" << QByteArray("%PDF-1.4 body") << false << true << "report"
            << "pdf";
        QTest::newRow("pdf name taken")
            << "doc" << QByteArray("%PDF-1.4 body") << true << true << "report[0001]"
            << "pdf";
        // The comparison ignores case, so "PDF" already matches the detected "pdf": nothing is
        // renamed and the given spelling stays.
        QTest::newRow("same type, other case")
            << "PDF" << QByteArray("%PDF-1.4 body") << false << false << "report"
            << "PDF";
        QTest::newRow("nothing detected")
            << "doc" << QByteArray("plain words in a file here") << false << false << "report"
            << "doc";
        QTest::newRow("no type yet")
            << "" << QByteArray("%PDF-1.4 body") << false << true << "report"
            << "pdf";
    }

    void correct()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, takenAlready);
        QFETCH(bool, expectedResult);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedType);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        // With no type the file is called just "report", without a dot. The "no type yet" row then
        // expects it to become report.pdf.
        writeFile(dir, type.isEmpty() ? QStringLiteral("report") : "report." + type, bytes);
        if (takenAlready)
            writeFile(dir, QStringLiteral("report.pdf"), "other");

        QString name = QStringLiteral("report");
        QCOMPARE(correctFileType(folder, &name, &type), expectedResult);
        QCOMPARE(name, expectedName);
        QCOMPARE(type, expectedType);
        // name and type now hold the values written by correctFileType. Building the path from
        // them proves that they lead to the file on disk.
        QVERIFY(QFile::exists(folder + name + (type.isEmpty() ? QString() : "." + type)));
        // The count shows that the file was renamed and not copied, and that a report.pdf already
        // there was not replaced: 2 files in that row, 1 in the others.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), takenAlready ? 2 : 1);
    }

    void correct_missingFileChangesNothing()
    {
        QTemporaryDir dir;
        QString name = QStringLiteral("gone");
        QString type = QStringLiteral("doc");
        QVERIFY(!correctFileType(dir.path() + QLatin1Char('/'), &name, &type));
        QCOMPARE(name, QStringLiteral("gone"));
        QCOMPARE(type, QStringLiteral("doc"));
    }

    // Joining the folder and the name without adding a separator would turn ".../sub" and
    // "report.pdf" into ".../subreport.pdf", a file next to the folder instead of inside it.
    void correct_folderWithoutSeparatorKeepsTheFileInside()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        const QString folder = dir.path() + QStringLiteral("/sub"); // no trailing "/"
        QFile file(folder + QStringLiteral("/report.doc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 body");
        // Writes are buffered, so the file has to be closed before correctFileType opens it;
        // otherwise it could find an empty file.
        file.close();

        QString name = QStringLiteral("report");
        QString type = QStringLiteral("doc");
        QVERIFY(correctFileType(folder, &name, &type));
        QVERIFY(QFile::exists(folder + QStringLiteral("/report.pdf")));
        QCOMPARE(name, QStringLiteral("report"));
        QCOMPARE(type, QStringLiteral("pdf"));
        // Nothing was moved into the parent under a glued name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void commands_correctedMessage()
    {
        QCOMPARE(correctedMessage(1), QStringLiteral("纠正文件类型：1个."));
    }

    void commands_typeMessage()
    {
        QCOMPARE(typeMessage(QStringLiteral("pdf")), QStringLiteral("文件类型为：pdf"));
        // An empty type gets a sentence of its own instead of the label with nothing after it.
        QCOMPARE(typeMessage({}), QStringLiteral("目前还无法判断。"));
    }

    void cli_detectTypePrintsOneLinePerFile()
    {
        QTemporaryDir dir;
        const QString pdf = writeFile(dir, QStringLiteral("x.bin"), "%PDF-1.4");
        const QString text = writeFile(dir, QStringLiteral("y.txt"), "plain words");
        QProcess cli;
        cli.start(QStringLiteral(ZIYUAN_BINARY_DIR "/src/ziyuan-cli"),
                  {QStringLiteral("detect-type"), pdf, text});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        // Each line is the path, a tab and the type. The text file has no recognised type, so its
        // line ends right after the tab, and this still counts as success with exit code 0.
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
                 pdf + QStringLiteral("\tpdf\n") + text + QStringLiteral("\t\n"));
    }

    void cli_detectTypeOfAFileItCannotRead_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("unreadable") << "unreadable";
    }

    void cli_detectTypeOfAFileItCannotRead()
    {
        QFETCH(QString, what);
        // File permissions do not stop root from reading, so the unreadable case cannot be set up
        // for that user.
        if (what == QLatin1String("unreadable") && ::geteuid() == 0)
            QSKIP("root reads any file");
        QTemporaryDir dir;
        const QString pdf = writeFile(dir, QStringLiteral("x.bin"), "%PDF-1.4");
        QString bad = dir.filePath(what);
        if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(bad));
        if (what == QLatin1String("unreadable")) {
            // The content is a valid pdf start, so only the missing read permission can make this
            // file fail. It is taken away after writing.
            bad = writeFile(dir, what, "%PDF-1.4");
            QVERIFY(QFile::setPermissions(bad, QFile::WriteOwner));
        }
        QProcess cli;
        // The bad path comes first, so the pdf line can appear only if the tool carries on after a
        // failure.
        cli.start(QStringLiteral(ZIYUAN_BINARY_DIR "/src/ziyuan-cli"),
                  {QStringLiteral("detect-type"), bad, pdf});
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 1);
        // The readable file is still typed; the other gets an error line, not an empty type.
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), pdf + QStringLiteral("\tpdf\n"));
        QVERIFY(QString::fromUtf8(cli.readAllStandardError()).contains(bad));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestFileTypeDetection)
#include "test_filetypedetection.moc"
