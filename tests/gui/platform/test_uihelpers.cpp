/*
 * Checks the UiHelpers functions for window placement, combo lists and list views, together with
 * dialog widths and the file dialog's texts. Placement tests write strings to the settings store
 * under the object name of a window, restore them into a new widget and compare in pixels, at 15
 * twips per pixel. The store is emptied before each test, so none sees another's placement. Combo
 * lists go through files in temporary folders. Where screen, font or style decide a size, the
 * expected value is computed at run time.
 */
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "gui/platform/combohistory.h"
#include "gui/platform/filedialogtexts.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/qtprompter.h"
#include "gui/platform/windowplacement.h"
#include "support/guitestmain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

using namespace UiHelpers;

namespace {
// The placement functions take their section from the window's object name, so the test windows
// are given this name before saving or restoring.
const QString kSection = QStringLiteral("fPlacementTest");

void store(const QString& key, const QString& value)
{
    // A null string leaves the key out altogether, whereas an empty one is written. The data rows
    // use both, since a missing and an unreadable number are separate cases.
    if (!value.isNull())
        SettingsCatalogue::write(kSection, key, value);
}

QString stored(const QString& key)
{
    // The fallback text lets a test tell a key that was not written from one with an empty value.
    return SettingsCatalogue::readText(kSection, key, QStringLiteral("<none>"));
}

QStringList comboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}
} // namespace

class TestUiHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs this before each test function and each of its data rows. The reload is needed
    // because the store may still hold values from the deleted file.
    void init()
    {
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
    }

    void screenResolution_isPixelSizeOfTheScreen()
    {
        const QSize size = QGuiApplication::primaryScreen()->size();
        QCOMPARE(screenResolution(), QStringLiteral("%1*%2").arg(size.width()).arg(size.height()));
    }

    void restorePlacement_data()
    {
        QTest::addColumn<QString>("resolution");  // "{screen}": the current one; null: not stored
        QTest::addColumn<QStringList>("numbers"); // 上, 左, 宽, 高 in twips; null: not stored
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QRect>("geometry"); // left, top, width, height in pixels
        const QStringList none{QString(), QString(), QString(), QString()};
        // The empty rectangle is a filler in the maximized rows: their geometry is not compared.
        QTest::newRow("first run") << QString() << none << true << QRect();
        QTest::newRow("saved maximized") << "0*0" << none << true << QRect();
        // The numbers are good, but they were saved for another resolution and must be ignored.
        QTest::newRow("other screen")
            << "1*1" << QStringList{"150", "300", "7500", "6000"} << true << QRect();
        // Top comes first in the stored numbers, left first in QRect: 150 / 15 = 10 is the top,
        // 300 / 15 = 20 the left, 7500 / 15 = 500 the width and 6000 / 15 = 400 the height.
        QTest::newRow("saved normal") << "{screen}" << QStringList{"150", "300", "7500", "6000"}
                                      << false << QRect(20, 10, 500, 400);
        // Negative positions become 0, and the size is raised to at least 4000 by 3000 twips,
        // which integer division makes 266 by 200 pixels.
        QTest::newRow("lower bounds") << "{screen}" << QStringList{"-500", "-10", "100", "100"}
                                      << false << QRect(0, 0, 4000 / 15, 3000 / 15);
        // Without stored numbers the window goes to 100 twips from the top and left, 6 pixels, and
        // is 1000 by 666 pixels large before it is fitted to the screen.
        QTest::newRow("defaults for missing numbers")
            << "{screen}" << none << false << QRect(100 / 15, 100 / 15, 1000, 10000 / 15);
        // Text, an empty value and a number beyond the range of a double are all treated like a
        // missing one.
        QTest::newRow("no numbers") << "{screen}" << QStringList{"x", "", "abc", "1e400"} << false
                                    << QRect(100 / 15, 100 / 15, 1000, 10000 / 15);
    }

    void restorePlacement()
    {
        QFETCH(QString, resolution);
        QFETCH(QStringList, numbers);
        QFETCH(bool, maximized);
        QFETCH(QRect, geometry);
        // The real resolution is known only at run time, so the data rows carry a placeholder for
        // it.
        store(QStringLiteral("分辨率"), resolution == "{screen}" ? screenResolution() : resolution);
        const QStringList keys{"上", "左", "宽", "高"};
        for (int i = 0; i < keys.size(); ++i)
            store(keys[i], numbers[i]);

        QWidget window;
        window.setObjectName(kSection);
        restoreWindowPlacement(&window);
        QCOMPARE(window.windowState().testFlag(Qt::WindowMaximized), maximized);
        if (!maximized) {
            // Never off the screen: a default larger than the screen is moved in and shrunk.
            const QRect expected =
                fitInside(geometry, QGuiApplication::primaryScreen()->availableGeometry());
            QCOMPARE(window.pos(), expected.topLeft());
            QCOMPARE(window.size(), expected.size());
        }
    }

    // Message and input box titles are not cut by the title bar: the box is as wide as its
    // title.
    void dialogs_wideEnoughForTheirTitles_data()
    {
        QTest::addColumn<bool>("messageBox");
        QTest::newRow("message box") << true;
        QTest::newRow("input box") << false;
    }

    void dialogs_wideEnoughForTheirTitles()
    {
        QFETCH(bool, messageBox);
        const QString title = QStringLiteral("澄岚资源助手-学科网页面数据检索分析");
        std::unique_ptr<QDialog> dialog;
        if (messageBox)
            dialog = std::make_unique<QMessageBox>(QMessageBox::Information, title,
                                                   QStringLiteral("好"), QMessageBox::Ok);
        else
            dialog = std::make_unique<QInputDialog>();
        dialog->setWindowTitle(title);
        // The input box takes its label after construction, unlike the message box, whose text is
        // passed to the constructor.
        if (auto* input = qobject_cast<QInputDialog*>(dialog.get()))
            input->setLabelText(QStringLiteral("请输入需要打开的网址："));
        // Comes after the title is set, as the width is to follow from it, and before the dialog
        // is shown.
        QtPrompter::fitTitle(*dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Measured in bold, which usually runs wider than the dialog's own font. The further 100
        // pixels mean that a box exactly as wide as its title is not enough.
        QFont bold = dialog->font();
        bold.setBold(true);
        QVERIFY(dialog->width() > QFontMetrics(bold).horizontalAdvance(title) + 100);
        dialog->close();
    }

    // The file dialogs' columns read in Chinese whatever the machine's language.
    void fileDialogTexts_chinese()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFile file(dir.filePath(QStringLiteral("a.doc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2048 bytes at 1024 per KB give the "2 KB" expected below.
        file.write(QByteArray(2048, 'x'));
        file.close();
        QFileSystemModel files;
        // The model reads folders in the background. The spy is created before setRootPath() so
        // that the signal cannot be missed, and the entries are asked for only after it has come.
        QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
        const QModelIndex root = files.setRootPath(dir.path());
        QVERIFY(loaded.wait(5000));
        FileDialogTexts texts;
        texts.setSourceModel(&files);
        const auto text = [&](const QString& name, int column) {
            // Positions are looked up in the source model by path and then mapped, so the test
            // does not depend on the order of the rows.
            const QModelIndex source = files.index(dir.filePath(name), column);
            return texts.mapFromSource(source).data().toString();
        };
        QCOMPARE(text(QStringLiteral("sub"), FileDialogTexts::TypeColumn),
                 QStringLiteral("文件夹"));
        // The type is made from the suffix in upper case, "a.doc" giving "DOC".
        QCOMPARE(text(QStringLiteral("a.doc"), FileDialogTexts::TypeColumn),
                 QStringLiteral("DOC 文件"));
        QCOMPARE(text(QStringLiteral("a.doc"), FileDialogTexts::SizeColumn),
                 QStringLiteral("2 KB"));
        const QString date = text(QStringLiteral("a.doc"), FileDialogTexts::DateColumn);
        // The file was written just now, so the current year is enough to show that the date
        // begins with the year and a slash.
        QVERIFY2(date.startsWith(QString::number(QDate::currentDate().year()) + QLatin1Char('/')),
                 qPrintable(date));
        Q_UNUSED(root);
    }

    void fitInside_movesInAndShrinks_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("on the screen") << QRect(10, 20, 300, 200) << QRect(10, 20, 300, 200);
        // Only the crossing side moves: the top becomes 768 - 200 = 568, while the left stays at
        // 100 and the size is kept.
        QTest::newRow("past the bottom") << QRect(100, 700, 300, 200) << QRect(100, 568, 300, 200);
        QTest::newRow("left of the screen") << QRect(-250, 10, 300, 200) << QRect(0, 10, 300, 200);
        // A frame larger than the area takes the area's size and its top left corner.
        QTest::newRow("larger than the screen")
            << QRect(50, 50, 1200, 900) << QRect(0, 0, 1024, 768);
        // Both directions at once: 1024 - 300 = 724 and 768 - 200 = 568.
        QTest::newRow("far away") << QRect(5000, 5000, 300, 200) << QRect(724, 568, 300, 200);
    }

    void fitInside_movesInAndShrinks()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        // A fixed area keeps the expected numbers independent of the real screen.
        QCOMPARE(fitInside(frame, QRect(0, 0, 1024, 768)), fitted);
    }

    // A window stored beyond the bottom right comes back wholly on the screen.
    void restorePlacement_offTheScreen_comesBackOnIt()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        store(QStringLiteral("分辨率"), screenResolution());
        // Pixels times 15 give the stored twips. The window is 6000 / 15 = 400 pixels wide but
        // starts 50 before the right edge, so most of it would lie outside.
        store(QStringLiteral("左"), QString::number((screen.right() - 50) * 15));
        store(QStringLiteral("上"), QString::number((screen.bottom() - 20) * 15));
        store(QStringLiteral("宽"), QStringLiteral("6000"));
        store(QStringLiteral("高"), QStringLiteral("4500"));
        QWidget window;
        window.setObjectName(kSection);
        restoreWindowPlacement(&window);
        QVERIFY(screen.contains(QRect(window.pos(), window.size())));
        // The window is moved and not shrunk: 6000 and 4500 twips are still 400 by 300 pixels.
        QCOMPARE(window.size(), QSize(400, 300));
    }

    // "0*0": the window opens maximized, and covers the screen even where nothing acts on
    // the maximized state.
    void restorePlacement_savedMaximized_fillsTheScreen()
    {
        store(QStringLiteral("分辨率"), QStringLiteral("0*0"));
        QWidget window;
        window.setObjectName(kSection);
        restoreWindowPlacement(&window);
        // Shown only after the restore, so the maximized state has to last through the window's
        // first appearance.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.isMaximized());
        QCOMPARE(window.frameGeometry().size(),
                 QGuiApplication::primaryScreen()->availableGeometry().size());
    }

    void savePlacement_normalThenRestoreGivesSameGeometry()
    {
        QWidget window;
        window.setObjectName(kSection);
        window.move(40, 30);
        window.resize(600, 450);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read back after the window is exposed, because the window system may have placed it
        // elsewhere than asked.
        const QRect saved(window.pos(), window.size());
        saveWindowPlacement(&window);
        QCOMPARE(stored("分辨率"), screenResolution());
        // 600 pixels times 15 are 9000 twips, and 450 times 15 are 6750.
        QCOMPARE(stored("宽"), QStringLiteral("9000"));
        QCOMPARE(stored("高"), QStringLiteral("6750"));

        QWidget again;
        again.setObjectName(kSection);
        restoreWindowPlacement(&again);
        // The stored resolution is that of the current screen, so the numbers count and the window
        // does not open maximized.
        QVERIFY(!again.isMaximized());
        QCOMPARE(QRect(again.pos(), again.size()), saved);
    }

    void savePlacement_maximizedWritesOnlyMarker()
    {
        QWidget window;
        window.setObjectName(kSection);
        window.showMaximized();
        saveWindowPlacement(&window);
        QCOMPARE(stored("分辨率"), QStringLiteral("0*0"));
        // The store was empty before, so the fallback shows that saving a maximized window wrote
        // no width.
        QCOMPARE(stored("宽"), QStringLiteral("<none>"));

        QWidget again;
        again.setObjectName(kSection);
        restoreWindowPlacement(&again);
        QVERIFY(again.windowState().testFlag(Qt::WindowMaximized));
    }

    void loadCombo_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        QByteArray many;
        QStringList first100;
        for (int i = 1; i <= 150; ++i) {
            // A blank line follows each text line. If blanks counted toward the limit of 100, the
            // list would already end at "line50".
            many += "line" + QByteArray::number(i) + "\n\n";
            if (i <= 100)
                first100 << QStringLiteral("line%1").arg(i);
        }
        QTest::newRow("150 lines, blanks between") << many << first100;
        // Lines are trimmed first and then compared without regard to case; the spelling met first
        // stays. So "c:/a" and " B" are dropped as repeats.
        QTest::newRow("duplicates in other case, trimmed")
            << QByteArray("C:/A\nc:/a\n  b  \n\n B\n") << QStringList{"C:/A", "b"};
        QTest::newRow("duplicates count toward 100") << QByteArray("x\n").repeated(100) + "y\n"
                                                     << QStringList{"x"};
        QTest::newRow("CR LF and Chinese") << QByteArray("甲\r\n乙\r\n") << QStringList{"甲", "乙"};
        // The literal is split because "a" is a hexadecimal digit and would otherwise be read as
        // part of the last escape. The mark must not end up in the first item.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                       "a\n")
                                         << QStringList{"a"};
        QTest::newRow("only blank lines") << QByteArray("\n  \n") << QStringList{};
    }

    void loadCombo()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("SaveList.dat");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QComboBox combo;
        // An item from before, to show that loading replaces the list. A file of blank lines must
        // remove it too.
        combo.addItem("old");
        loadComboFromFile(&combo, path);
        QTEST(comboItems(combo), "expected");
    }

    void loadCombo_missingFileLeavesList()
    {
        QComboBox combo;
        combo.addItems({"a", "b"});
        // A file that cannot be opened differs from an empty one: the items already in the list
        // stay.
        loadComboFromFile(&combo, "/nonexistent/SaveList.dat");
        QCOMPARE(comboItems(combo), (QStringList{"a", "b"}));
    }

    void saveCombo_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("items in order")
            << QStringList{"b", "中文", "a"} << QByteArray("b\n中文\na\n");
        // An empty list is written as one line end. Loading skips that blank line, so it comes
        // back empty again.
        QTest::newRow("empty list") << QStringList{} << QByteArray("\n");
    }

    void saveCombo()
    {
        QFETCH(QStringList, items);
        QTemporaryDir dir;
        const QString path = dir.filePath("SaveList.dat");
        QComboBox combo;
        combo.addItems(items);
        QVERIFY(saveComboToFile(&combo, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTEST(file.readAll(), "written");

        // Saving and loading must give the same items in the same order; the items here contain no
        // repeats or outer blanks, which loading would drop.
        QComboBox back;
        loadComboFromFile(&back, path);
        QCOMPARE(comboItems(back), items);
    }

    void saveCombo_unwritablePathFailsQuietly()
    {
        QComboBox combo;
        combo.addItem("a");
        // The folder does not exist, so the file cannot be created; the caller learns this from
        // the return value.
        QVERIFY(!saveComboToFile(&combo, "/nonexistent/folder/SaveList.dat"));
    }

    void fitComboDropDown_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("scrollBar");
        // Eight items fit into the list without scrolling. From the ninth on the scroll bar takes
        // space, and the width grows by it.
        QTest::newRow("8 items") << 8 << false;
        QTest::newRow("9 items") << 9 << true;
    }

    void fitComboDropDown()
    {
        QFETCH(int, count);
        QFETCH(bool, scrollBar);
        QWidget window;
        auto* combo = new QComboBox(&window);
        // One long text among short ones, and not the first, so the width has to come from a
        // search through the items.
        for (int i = 0; i < count; ++i)
            combo->addItem(i == 3 ? QStringLiteral("D:/资源/很长的文件夹名称")
                                  : QStringLiteral("x"));
        fitComboDropDownWidth(combo);
        // The text is measured in the font of the window that holds the combo box, with 7 pixels
        // added.
        int expected = window.fontMetrics().horizontalAdvance("D:/资源/很长的文件夹名称") + 7;
        if (scrollBar)
            expected += combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
        QCOMPARE(combo->view()->minimumWidth(), expected);
    }

    void fitComboDropDown_limitedToScreen()
    {
        QWidget window;
        auto* combo = new QComboBox(&window);
        // With 2000 characters the measured width would go far beyond an ordinary screen, so the
        // limit has to take effect.
        combo->addItem(QString(2000, u'中'));
        fitComboDropDownWidth(combo);
        QVERIFY(combo->view()->minimumWidth() <= QGuiApplication::primaryScreen()->size().width());
        QVERIFY(combo->view()->minimumWidth() > 0);
    }

    void columnWidths_data()
    {
        QTest::addColumn<int>("column"); // 0: all columns
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("expected"); // pixels, or which hint decides
        // Code -2 asks for a fit, which gives a column the larger of its header and content
        // widths; the positive code in the rows below is a width in pixels.
        QTest::newRow("fit: header wins, then content wins")
            << 0 << -2 << QStringList{"header", "content"};
        // Columns are counted from 1 here, so this sets the second one, index 1 in Qt.
        QTest::newRow("one column in pixels") << 2 << 123 << QStringList{"50", "123"};
        QTest::newRow("column below 1 ignored") << -5 << 123 << QStringList{"50", "50"};
        // The list has two columns; a number outside 1 to 2 changes nothing, and both keep the 50
        // pixels set at the start.
        QTest::newRow("beyond last ignored") << 3 << -2 << QStringList{"50", "50"};
    }

    void columnWidths()
    {
        QFETCH(int, column);
        QFETCH(int, code);
        QFETCH(QStringList, expected);
        QTreeWidget list;
        list.setHeaderLabels({"很长很长很长的列标题", "短"});
        // Otherwise the last column would stretch to fill the view and its width would say nothing
        // about the call.
        list.header()->setStretchLastSection(false);
        // The first column has the long header and short content, the second the reverse, so each
        // kind of hint decides once.
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{"x", QString(60, 'w')}));
        list.setColumnWidth(0, 50);
        list.setColumnWidth(1, 50);
        list.show();
        if (column == 0)
            autoSizeListViewColumns(&list, code);
        else
            setListViewColumnWidth(&list, column, code);
        for (int i = 0; i < 2; ++i) {
            const int header = list.header()->sectionSizeHint(i);
            // QTreeView makes sizeHintForColumn() protected, while it is public in
            // QAbstractItemView; hence the call through the base class.
            const int content = static_cast<QAbstractItemView&>(list).sizeHintForColumn(i);
            if (expected[i] == "header") {
                // Confirms that the header really is the wider one in the current font; otherwise
                // the next check could not show which hint was used.
                QVERIFY(header > content);
                QCOMPARE(list.columnWidth(i), header);
            } else if (expected[i] == "content") {
                QVERIFY(content > header);
                QCOMPARE(list.columnWidth(i), content);
            } else {
                QCOMPARE(list.columnWidth(i), expected[i].toInt());
            }
        }
    }

    void stripes()
    {
        QTreeWidget list;
        setListViewStripes(&list);
        QVERIFY(list.alternatingRowColors());
        // Qt paints the first row with Base and the second with AlternateBase, so the tinted
        // stripe comes first and the white one after it.
        QCOMPARE(list.palette().color(QPalette::Base), QColor(231, 248, 237));
        QCOMPARE(list.palette().color(QPalette::AlternateBase), QColor(Qt::white));
        clearListViewStripes(&list);
        QVERIFY(!list.alternatingRowColors());
        setListViewStripes(nullptr); // quietly nothing
    }
};

ZIYUAN_TEST_MAIN(TestUiHelpers)
#include "test_uihelpers.moc"
