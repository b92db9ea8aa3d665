/*
 * Checks how a name and type become the path of a saved file, and what happens when that path is
 * taken. Each Qt Test function with a _data twin runs once per row of it; the twin fills the
 * columns and the test fetches them by the same names. The path tests create real files in a
 * temporary folder of their own, so rows cannot disturb each other. The rule tests at the end
 * share the stored DuplicateNamePolicy setting instead, and so write it before they read it.
 */
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/download/downloadoptions.h"
#include "core/files/savednaming.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QTemporaryDir>

using namespace SavedNaming;

namespace {

// Leaves a file of known size on disk. The QFile closes as it goes out of scope, so the bytes are
// written out before the caller looks at the file. The folder must exist already.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace

class TestSavedNaming : public QObject
{
    Q_OBJECT

private slots:
    // An entry in "present" that ends in a slash stands for a folder, the others for files; all
    // exist before the path is asked for. The expected name is the file name without its type, as
    // handed back through the last argument.
    void rename_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("absent") << "a"
                                << "doc" << QStringList{} << "a.doc"
                                << "a";
        QTest::newRow("present: first counter") << "a"
                                                << "doc" << QStringList{"a.doc"} << "a[001].doc"
                                                << "a[001]";
        // Numbering goes on from the name's own counter rather than from 1: 3 is written with
        // three digits as a[003], which is also taken, so the next is a[004].
        QTest::newRow("own counter taken further")
            << "a[3]"
            << "doc" << QStringList{"a[3].doc", "a[003].doc"} << "a[004].doc"
            << "a[004]";
        // Brackets without a number in them are no counter. They turn into corner brackets, and as
        // that name is free no counter is added.
        QTest::newRow("not numeric: corner brackets")
            << "x[ab]"
            << "doc" << QStringList{"x[ab].doc"} << "x『ab』.doc"
            << "x『ab』";
        // The text after the counter is dropped and 12 is padded to 012. That already differs from
        // the taken name, so the number itself does not rise.
        QTest::newRow("counter with text after it")
            << "b[12]note"
            << "doc" << QStringList{"b[12]note.doc"} << "b[012].doc"
            << "b[012]";
        // A free name is left as it is: brackets are touched only once the path is found taken.
        QTest::newRow("absent keeps brackets") << "y[1]"
                                               << "doc" << QStringList{} << "y[1].doc"
                                               << "y[1]";
        // Three digits are a minimum width, not a limit, so 999 is followed by 1000 instead of
        // wrapping round.
        QTest::newRow("counter 999 taken: 1000")
            << "c[999]"
            << "doc" << QStringList{"c[999].doc"} << "c[1000].doc"
            << "c[1000]";
        QTest::newRow("no type: no dot") << "n"
                                         << "" << QStringList{"n"} << "n[001]"
                                         << "n[001]";
        // Only a file counts as taken. The folder d.doc exists here and the name still comes back
        // without a counter.
        QTest::newRow("existence ignores a folder of that name")
            << "d"
            << "doc" << QStringList{"d.doc/"} << "d.doc"
            << "d";
    }

    void rename()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QStringList, present);
        QFETCH(QString, expectedFile);
        QFETCH(QString, expectedName);
        QTemporaryDir dir;
        for (const QString& file : present) {
            // The slash decides between folder and file; without this branch the folder row would
            // try to create a file under a name ending in a slash.
            if (file.endsWith(QLatin1Char('/')))
                QDir(dir.path()).mkdir(file);
            else
                touch(dir.filePath(file));
        }
        QString newName;
        // The folder is passed without a closing slash here and with one in the overwrite test
        // below. Both must give exactly one slash between folder and file.
        QCOMPARE(savePathUnderRule(dir.path(), name, type, DuplicateRule::Rename, &newName),
                 dir.path() + QLatin1Char('/') + expectedFile);
        QCOMPARE(newName, expectedName);
    }

    // Under Overwrite a taken path is returned unchanged, and the name is still reported through
    // the pointer, so a caller can read it whichever rule applies.
    void rename_overwriteRuleKeepsThePath()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.doc")));
        QString newName;
        QCOMPARE(savePathUnderRule(dir.path() + QLatin1Char('/'), QStringLiteral("a"),
                                   QStringLiteral("doc"), DuplicateRule::Overwrite, &newName),
                 dir.filePath(QStringLiteral("a.doc")));
        QCOMPARE(newName, QStringLiteral("a"));
    }

    // The rule travels as an int and is cast back in needed(). Only Skip together with a present
    // file makes the download unnecessary.
    void needed_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("expected");
        QTest::newRow("skip, present") << int(DuplicateRule::Skip) << true << false;
        QTest::newRow("skip, absent") << int(DuplicateRule::Skip) << false << true;
        QTest::newRow("overwrite, present") << int(DuplicateRule::Overwrite) << true << true;
        QTest::newRow("rename, present") << int(DuplicateRule::Rename) << true << true;
    }

    void needed()
    {
        QFETCH(int, rule);
        QFETCH(bool, present);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        if (present)
            touch(dir.filePath(QStringLiteral("a.doc")), "12345");
        // A negative result means that the file has to be fetched. Otherwise the result is the
        // size of the file already there, 5 for the bytes "12345", so an existing empty file could
        // still be told from an absent one by testing the sign.
        const qint64 existing =
            existingUnderSkipRule(dir.filePath(QStringLiteral("a.doc")), DuplicateRule(rule));
        QCOMPARE(existing < 0, expected);
        if (!expected)
            QCOMPARE(existing, 5);
    }

    // Names settled before any byte is fetched, so that no body arrives for a name that
    // cannot be used or that disguises the file.
    void settle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedType");
        QTest::newRow("plain") << "report"
                               << "doc"
                               << "report"
                               << "doc";
        // Kept as it is, the name would give "..pdf", which begins with a dot and is hidden on
        // Unix-like systems.
        QTest::newRow("address name would hide the file") << "."
                                                          << "pdf"
                                                          << "未命名"
                                                          << "pdf";
        QTest::newRow("leading dots go") << "..notes"
                                         << "pdf"
                                         << "notes"
                                         << "pdf";
        QTest::newRow("one dot") << "."
                                 << ""
                                 << "未命名"
                                 << "";
        QTest::newRow("two dots") << ".."
                                  << ""
                                  << "未命名"
                                  << "";
        QTest::newRow("three dots") << "..."
                                    << ""
                                    << "未命名"
                                    << "";
        QTest::newRow("only spaces and dots") << " . . "
                                              << "doc"
                                              << "未命名"
                                              << "doc";
        // U+202E makes the text after it display from right to left, so "invoice", the mark and
        // "fdp.exe" would be shown as "invoiceexe.pdf". Removing the mark lets the real type be
        // seen.
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp") << "exe"
                                                << "invoicefdp"
                                                << "exe";
        QTest::newRow("isolates and marks")
            << QStringLiteral("a\u2066b\u2069c\u200F") << QStringLiteral("d\u202Doc") << "abc"
            << "doc";
        QTest::newRow("trailing spaces in the type") << "a"
                                                     << "pdf  "
                                                     << "a"
                                                     << "pdf";
        QTest::newRow("type padded with dots") << "a"
                                               << " .pdf. "
                                               << "a"
                                               << "pdf";
        // Forbidden characters are removed, not replaced, in the name and the type alike.
        QTest::newRow("forbidden characters") << "a:b*c?"
                                              << "d|oc"
                                              << "abc"
                                              << "doc";
        // The same name turns into corner brackets in rename_data(), where its path is taken;
        // settling alone must not do that.
        QTest::newRow("brackets kept until a name is taken") << "x[ab]"
                                                             << "doc"
                                                             << "x[ab]"
                                                             << "doc";
        QTest::newRow("long type cut")
            << "a" << QString(40, QLatin1Char('t')) << "a" << QString(32, QLatin1Char('t'));
    }

    void settle()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedType);
        const Settled settled = SavedNaming::settle(name, type);
        QCOMPARE(settled.name, expectedName);
        QCOMPARE(settled.type, expectedType);
    }

    // The limit is in UTF-8 bytes, not characters: U+6587 takes 3 bytes, so 300 of them make 900.
    // The cut must leave space for a large counter and the type as well, or a later rename could
    // push the file name past 255 bytes.
    void settle_longNameLeavesRoomForCounterAndType()
    {
        const Settled settled =
            SavedNaming::settle(QString(300, QChar(0x6587)), QStringLiteral("docx"));
        const QString longest = settled.name + counterSuffix(999999) + QStringLiteral(".docx");
        QVERIFY(longest.toUtf8().size() <= 255);
        QVERIFY(!settled.name.isEmpty());
    }

    // The setting holds the rule as Chinese text. Spaces around it are ignored, and text that
    // matches no rule gives Rename, which replaces no file.
    void storedRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("skip") << "跳过" << int(DuplicateRule::Skip);
        QTest::newRow("overwrite with spaces") << " 覆盖 " << int(DuplicateRule::Overwrite);
        QTest::newRow("rename") << "重命名" << int(DuplicateRule::Rename);
        QTest::newRow("anything else") << "whatever" << int(DuplicateRule::Rename);
    }

    void storedRule()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        SettingsCatalogue::write(SettingsCatalogue::DuplicateNamePolicy, stored);
        QCOMPARE(int(loadStoredRule()), expected);
        // Loading leaves the stored text alone; the engine's options read the same rule.
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::DuplicateNamePolicy), stored);
        QCOMPARE(int(DownloadOptions::fromSettings().duplicateRule), expected);
    }

    void storedRule_savedAsCaption()
    {
        // The other direction: the rule is written as the same text that storedRule_data() reads
        // back as Overwrite, so both directions have to change together.
        storeRule(DuplicateRule::Overwrite);
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::DuplicateNamePolicy),
                 QStringLiteral("覆盖"));
        QCOMPARE(DownloadOptions::fromSettings().duplicateRule, DuplicateRule::Overwrite);
        QCOMPARE(int(loadStoredRule()), int(DuplicateRule::Overwrite));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is declared in this source file
// and not in a header.
ZIYUAN_CORE_TEST_MAIN(TestSavedNaming)
#include "test_savednaming.moc"
