/*
 * Checks file copying under the five conflict rules, and the choice of a free name when the target
 * name is taken. Each test builds its own temporary folder with writeFile(), calls FileCopier, and
 * judges the result by the returned outcome and by what readFile() and filesIn() find on disk. Old
 * and new files get different contents, so a test can tell which one survived. Modification times
 * are set on purpose, because some rules compare them and a copy is expected to carry the source's
 * time.
 */
#include "core/files/filecopier.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates or replaces a file. Without a valid time the file keeps the moment of writing. A failed
// open returns from this helper only, so the calling test goes on without the file.
void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close(); // written data would move the time again
    // setFileTime() works on an open file only. ReadWrite opens it without truncating, so the
    // bytes just written stay.
    if (modified.isValid() && file.open(QIODevice::ReadWrite))
        file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one when contents are compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // be noticed. Sorting by name gives the comparisons a fixed order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

class TestFileCopier : public QObject
{
    Q_OBJECT

private slots:
    void copyOne_rules_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("existing"); // none, same, sameSizeOtherTime, otherSize
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("docAfter"); // a.doc in the destination afterwards
        QTest::addColumn<bool>("freeNameCopy");   // a[001].doc holds the source

        using O = FileCopier::Outcome;
        const QByteArray src = "SOURCE";
        const QByteArray old = "OLDER!"; // same length as the source
        const QByteArray longer = "OLDER AND LONGER";
        // Rule 1 keeps the old file, rule 2 replaces it, and rule 3 copies beside it. Rules 4 and
        // 5 overwrite only a file that looks the same: rule 4 asks for equal size and time, rule 5
        // for equal size. The two therefore part only in the sameSizeOtherTime case.
        const struct
        {
            int rule;
            const char* existing;
            O outcome;
            QByteArray after;
            bool freeName;
        } cases[] = {
            {1, "none", O::Copied, src, false},
            {1, "same", O::Skipped, old, false},
            {2, "otherSize", O::Overwritten, src, false},
            {2, "none", O::Copied, src, false},
            {3, "same", O::CopiedUnderFreeName, old, true},
            {4, "same", O::Overwritten, src, false},
            {4, "sameSizeOtherTime", O::CopiedUnderFreeName, old, true},
            {4, "otherSize", O::CopiedUnderFreeName, longer, true},
            {5, "same", O::Overwritten, src, false},
            {5, "sameSizeOtherTime", O::Overwritten, src, false},
            {5, "otherSize", O::CopiedUnderFreeName, longer, true},
        };
        // The outcome travels as int because the column is declared as int, which spares
        // registering the enum with the meta-type system.
        for (const auto& c : cases)
            QTest::addRow("rule %d, %s", c.rule, c.existing)
                << c.rule << QString::fromLatin1(c.existing) << int(c.outcome) << c.after
                << c.freeName;
    }

    void copyOne_rules()
    {
        QFETCH(int, rule);
        QFETCH(QString, existing);
        QFETCH(int, outcome);
        QFETCH(QByteArray, docAfter);
        QFETCH(bool, freeNameCopy);
        QTemporaryDir dir;
        const QString from = dir.path() + "/from";
        const QString to = dir.path() + "/to/";
        QDir().mkpath(from);
        QDir().mkpath(to);
        // Three days back, so a copy that merely got the current time cannot pass the time check
        // at the end.
        const QDateTime time = QDateTime::currentDateTime().addDays(-3);
        writeFile(from + "/a.doc", "SOURCE", time);
        // OLDER! has six bytes like SOURCE, so the time alone separates the first two cases. The
        // otherSize file shares the source's time, so there only the size differs.
        if (existing == "same")
            writeFile(to + "a.doc", "OLDER!", time);
        else if (existing == "sameSizeOtherTime")
            writeFile(to + "a.doc", "OLDER!", time.addSecs(-3600));
        else if (existing == "otherSize")
            writeFile(to + "a.doc", "OLDER AND LONGER", time);

        QCOMPARE(int(FileCopier::copyOne(from + "/a.doc", to, FileCopier::ruleFromIndex(rule))),
                 outcome);
        QCOMPARE(readFile(to + "a.doc"), docAfter);
        QCOMPARE(QFile::exists(to + "a[001].doc"), freeNameCopy);
        if (freeNameCopy)
            QCOMPARE(readFile(to + "a[001].doc"), QByteArray("SOURCE"));
        // No temporary files are left behind, and the copy carries the source's time.
        QVERIFY(filesIn(to).size() == (freeNameCopy ? 2 : 1));
        // With a free name the new file is a[001].doc, otherwise a.doc. Under rule 1 a.doc still
        // holds the old bytes, and the time check is passed over.
        const QString copy = freeNameCopy ? to + "a[001].doc" : to + "a.doc";
        // Whole seconds are compared because file systems store times with different precision.
        if (readFile(copy) == "SOURCE")
            QCOMPARE(QFileInfo(copy).lastModified().toSecsSinceEpoch(), time.toSecsSinceEpoch());
    }

    void copyOne_sameFileTwiceUnderRule4_overwritesInsteadOfRenaming()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/a.txt", "abc");
        QDir().mkpath(dir.path() + "/to");
        // The second call overwrites only because the first copy took over the source's time. With
        // a fresh time the files would differ, and rule 4 would add a[001].txt.
        const auto rule = CopyRule::OverwriteIfSameSizeAndTime;
        QCOMPARE(FileCopier::copyOne(dir.path() + "/a.txt", dir.path() + "/to", rule),
                 FileCopier::Outcome::Copied);
        QCOMPARE(FileCopier::copyOne(dir.path() + "/a.txt", dir.path() + "/to", rule),
                 FileCopier::Outcome::Overwritten);
        QCOMPARE(filesIn(dir.path() + "/to"), QStringList{"a.txt"});
    }

    void copyOne_sourceInTheDestination_isPassedOver_data()
    {
        QTest::addColumn<QString>("destination");
        // Each value is appended to the folder path, giving three spellings that lead to the
        // folder the source is in. Comparing the path strings would recognise only the first.
        QTest::newRow("same spelling") << "";
        QTest::newRow("trailing dot segment") << "/.";
        QTest::newRow("through a link") << "-link";
    }

    void copyOne_sourceInTheDestination_isPassedOver()
    {
        QFETCH(QString, destination);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/f";
        QDir().mkpath(folder);
        QFile::link(folder, folder + "-link");
        writeFile(folder + "/a.doc", "x");
        // The check has to come before any rule is applied. Otherwise rule 2 would overwrite the
        // file with itself, and rule 3 would leave an a[001].doc beside it.
        for (int rule = 1; rule <= 5; ++rule)
            QCOMPARE(FileCopier::copyOne(folder + "/a.doc", folder + destination,
                                         FileCopier::ruleFromIndex(rule)),
                     FileCopier::Outcome::SameFolder);
        QCOMPARE(filesIn(folder), QStringList{"a.doc"});
    }

    void copyUnderFreeName_names_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("stem");
        QTest::newRow("free at once") << "a.doc" << QStringList{} << "a.doc"
                                      << "a";
        QTest::newRow("first counter") << "a.doc" << QStringList{"a.doc"} << "a[001].doc"
                                       << "a";
        // The counter is taken off the source's name first. For a[003].doc the wanted name is
        // a.doc, and it is free.
        QTest::newRow("counter of the source stripped")
            << "a[003].doc" << QStringList{"a[003].doc"} << "a.doc"
            << "a";
        // Counting starts again at 001 and does not go on from the source's 003.
        QTest::newRow("stripped, then counted")
            << "a[003].doc" << QStringList{"a[003].doc", "a.doc"} << "a[001].doc"
            << "a";
        // Only digits in the brackets make a counter, so [x] stays part of the stem and the new
        // counter follows it.
        QTest::newRow("brackets that are no counter")
            << "a[x].doc" << QStringList{"a[x].doc"} << "a[x][001].doc"
            << "a[x]";
        // The plain name and 001 are both taken, so the search moves on to 002. Without an
        // extension the counter ends the name.
        QTest::newRow("no extension")
            << "readme" << QStringList{"readme", "readme[001]"} << "readme[002]"
            << "readme";
        // An ending as long as longext is not treated as an extension, so the counter goes after
        // it and the stem includes it.
        QTest::newRow("long extension is part of the name")
            << "a.longext" << QStringList{"a.longext"} << "a.longext[001]"
            << "a.longext";
    }

    void copyUnderFreeName_names()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QFETCH(QString, stem);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/src");
        QDir().mkpath(dir.path() + "/to");
        writeFile(dir.path() + "/src/" + source, "new");
        for (const QString& name : present)
            writeFile(dir.path() + "/to/" + name, "old");
        // Receives the bare file name without its folder. The stem is that name without counter
        // and extension.
        QString newName;
        QString gotStem;
        QVERIFY(FileCopier::copyUnderFreeName(dir.path() + "/src/" + source, dir.path() + "/to/",
                                              &newName, &gotStem));
        QCOMPARE(newName, expected);
        QCOMPARE(gotStem, stem);
        QCOMPARE(readFile(dir.path() + "/to/" + expected), QByteArray("new"));
    }

    void copyUnderFreeName_counterPassesFromThreeToFourDigits()
    {
        QTemporaryDir dir;
        const QString to = dir.path() + "/to/";
        QDir().mkpath(to);
        writeFile(dir.path() + "/a.txt", "new");
        writeFile(to + "a.txt", "old");
        // Takes a[001].txt to a[998].txt, with numbers padded to three digits, so 7 gives
        // a[007].txt. Together with a.txt this leaves 999 as the first free counter.
        for (int n = 1; n <= 998; ++n)
            writeFile(to + QStringLiteral("a[%1].txt").arg(n, 3, 10, QLatin1Char('0')), "old");
        QString name;
        QVERIFY(FileCopier::copyUnderFreeName(dir.path() + "/a.txt", to, &name));
        QCOMPARE(name, QStringLiteral("a[999].txt"));
        // The call before created a[999].txt, so this one has to go on to 1000. Three digits are a
        // minimum width, not a limit.
        QVERIFY(FileCopier::copyUnderFreeName(dir.path() + "/a.txt", to, &name));
        QCOMPARE(name, QStringLiteral("a[1000].txt"));
    }

    void copyUnderFreeName_missingSource_isFalse()
    {
        QTemporaryDir dir;
        // Both output pointers may be left out. A failed copy must not leave an empty or partial
        // file in the destination either.
        QVERIFY(!FileCopier::copyUnderFreeName(dir.path() + "/gone.doc", dir.path()));
        QVERIFY(filesIn(dir.path()).isEmpty());
    }

    void dropMissingSources_keepsOrderOfTheRest()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/b", "1");
        writeFile(dir.path() + "/.hidden", "1");
        // The folder itself exists but is not a file, so it is dropped along with the two missing
        // paths. A hidden file counts as present.
        QStringList sources{dir.path() + "/gone1", dir.path() + "/b", dir.path() + "/gone2",
                            dir.path(), dir.path() + "/.hidden"};
        FileCopier::dropMissingSources(sources);
        QCOMPARE(sources, (QStringList{dir.path() + "/b", dir.path() + "/.hidden"}));
    }

    void ruleFromIndex_outOfRangeGivesRule4()
    {
        // 0 and 6 lie just outside the valid range of 1 to 5. Both fall back to rule 4, which
        // overwrites only a file of equal size and time.
        QCOMPARE(FileCopier::ruleFromIndex(0), CopyRule::OverwriteIfSameSizeAndTime);
        QCOMPARE(FileCopier::ruleFromIndex(6), CopyRule::OverwriteIfSameSizeAndTime);
        QCOMPARE(FileCopier::ruleFromIndex(1), CopyRule::Skip);
    }
};

// Runs the tests with a QCoreApplication, as copying files needs no GUI.
QTEST_GUILESS_MAIN(TestFileCopier)
#include "test_filecopier.moc"
