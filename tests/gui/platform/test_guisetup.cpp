/*
 * Checks what a process with windows offers from the start: Chinese texts on Qt's standard buttons
 * and in the text box menu, and the program icon on its windows. The tests install no translation
 * and set no icon themselves, so both must be in place before the first one runs. Message and
 * input boxes block their caller, so a timer started beforehand reads their buttons and closes
 * them from inside their own event loop.
 */
#include "gui/platform/qtprompter.h"
#include "support/guitestmain.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {
// The texts of the visible push buttons of the modal dialog that show() opens (without "&"
// and accelerator suffix), sorted; the dialog is then closed with one of them.
QStringList buttonsOfNextDialog(QObject* context, const std::function<void()>& show)
{
    QStringList texts;
    // The zero timer fires once the event loop of the dialog runs, when the dialog is already the
    // active modal widget. It writes to texts by reference, so show() must block until then. If no
    // dialog is open the list stays empty.
    QTimer::singleShot(0, context, [&texts] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        QPushButton* last = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            // Reduces "确定(&O)" to "确定(O)" and then, cut at the bracket, to "确定".
            texts << button->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0);
            last = button;
        }
        // Ends the dialog so that show() returns. Which button does it is of no matter, as the
        // callers ignore the answer.
        if (last)
            last->click();
    });
    show();
    // The order of buttons differs between platforms and styles; sorting makes the result
    // comparable with a fixed list.
    texts.sort();
    return texts;
}
} // namespace

// A process with windows shows the standard buttons in Chinese, like the rest of the program.
class TestGuiSetup : public QObject
{
    Q_OBJECT

private slots:
    void standardButtons_speakChinese_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("是");
        QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("否");
    }

    void standardButtons_speakChinese()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        const auto standard = QDialogButtonBox::StandardButton(button);
        QDialogButtonBox box(standard);
        QString shown = box.button(standard)->text();
        shown.remove(QLatin1Char('&'));
        // Only the beginning is compared, because an accelerator suffix such as "(O)" may follow
        // the text.
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }

    void messageBoxes_speakChinese_data()
    {
        // Selects the case of the switch in the test function.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("buttons");
        // Expected lists stand in sorted order, by character code: "取" (U+53D6) comes before "确"
        // (U+786E).
        QTest::newRow("OK and cancel") << 0 << QStringList{"取消", "确定"};
        QTest::newRow("information") << 1 << QStringList{"确定"};
        QTest::newRow("question") << 2 << QStringList{"否", "是"};
        QTest::newRow("input box") << 3 << QStringList{"取消", "确定"};
    }

    void messageBoxes_speakChinese()
    {
        QFETCH(int, kind);
        QtPrompter prompter;
        const QStringList shown = buttonsOfNextDialog(this, [&] {
            switch (kind) {
            case 0: {
                QMessageBox box(QMessageBox::Warning, QStringLiteral("澄岚资源助手"),
                                QStringLiteral("继续吗？"), QMessageBox::Ok | QMessageBox::Cancel);
                box.exec();
                break;
            }
            case 1:
                prompter.message(MessageLook::Information, QStringLiteral("完成"), QString());
                break;
            case 2:
                prompter.message(MessageLook::Question, QStringLiteral("删除吗？"), QString());
                break;
            case 3:
                prompter.inputBox(QStringLiteral("网址："), QString(), QString());
                break;
            }
        });
        QTEST(shown, "buttons");
    }

    void textBoxContextMenu_speaksChinese()
    {
        QLineEdit edit(QStringLiteral("abc"));
        edit.selectAll();
        // The caller owns the menu that createStandardContextMenu() returns.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        // Searched for as a part, since an action's text may also carry an accelerator and a
        // shortcut.
        QVERIFY2(texts.join(QLatin1Char('|')).contains(QStringLiteral("复制")),
                 qPrintable(texts.join(QLatin1Char('|'))));
    }

    void everyWindow_carriesTheProgramIcon()
    {
        QVERIFY(!QApplication::windowIcon().isNull());
        QWidget window;
        // Equal cache keys mean the same icon data, not merely a similar picture. A window without
        // an icon of its own falls back to the application's.
        QCOMPARE(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        QMessageBox box;
        QCOMPARE(box.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    }
};

ZIYUAN_TEST_MAIN(TestGuiSetup)
#include "test_guisetup.moc"
