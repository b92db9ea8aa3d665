/*
 * Runs Prompt::withDefaultSuffix over a table of paths, filters and expected results. No dialog is
 * opened: the function gets the path as if a dialog had returned it.
 */
#include "core/base/prompter.h"
#include "support/testenvironment.h"

// Save dialogs give names typed without extension the filter's extension.
class TestPrompter : public QObject
{
    Q_OBJECT

private slots:
    void withDefaultSuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed without extension") << "/d/list"
                                                 << "*.txt"
                                                 << "/d/list.txt";
        QTest::newRow("typed with it") << "/d/list.txt"
                                       << "*.txt"
                                       << "/d/list.txt";
        // Whatever extension was typed counts, so this does not become list.csv.txt.
        QTest::newRow("another extension kept") << "/d/list.csv"
                                                << "*.txt"
                                                << "/d/list.csv";
        // The extension comes from the pattern in the brackets, not from the description before
        // it.
        QTest::newRow("described filter") << "/d/页面"
                                          << "网页 (*.htm)"
                                          << "/d/页面.htm";
        // The search for a typed extension looks at the file name alone; the dot in "d.x" does not
        // count.
        QTest::newRow("dot in the folder only") << "/d.x/list"
                                                << "*.txt"
                                                << "/d.x/list.txt";
        // Must stay empty, or a cancelled dialog would look like a chosen file named ".txt".
        QTest::newRow("cancelled") << ""
                                   << "*.txt"
                                   << "";
        // "*" names no extension, so nothing is added, not even a dot.
        QTest::newRow("filter without extension") << "/d/list"
                                                  << "*"
                                                  << "/d/list";
    }

    void withDefaultSuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(Prompt::withDefaultSuffix(path, filter), expected);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestPrompter)
#include "test_prompter.moc"
