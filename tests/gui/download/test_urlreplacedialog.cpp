/*
 * Drives the address replacement dialog through its named controls against a real DownloadList,
 * while a ScriptedPrompter takes the message boxes. A test fills the list, opens the dialog on it,
 * presses a button from code and then checks both the dialog's result and the rows. An expected
 * message has to be registered before the click, because click() runs the connected handler before
 * it returns. Rows are addressed from 1, in the order of the add() calls.
 */
#include "core/download/downloadlist.h"
#include "gui/download/urlreplacedialog.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TestUrlReplaceDialog : public QObject
{
    Q_OBJECT

    template <class T> static T* control(QWidget* dialog, const char* name)
    {
        // Looks through all descendants by type and object name. A missing control ends the
        // process, so callers use the result without a null check.
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

private slots:
    void captions()
    {
        DownloadList list;
        UrlReplaceDialog dialog(list);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("网址批量替换-澄岚资源助手"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        // The comparison is ordered and complete: a further QLabel in the dialog, or the two in
        // another order, fails here.
        QCOMPARE(labels, (QStringList{"所有网址中的字符串：", "将被全部替换为字符串："}));
        QCOMPARE(control<QPushButton>(&dialog, "replaceButton")->text(), QStringLiteral("替换"));
        QCOMPARE(control<QPushButton>(&dialog, "cancelButton")->text(), QStringLiteral("取消"));
    }

    void emptySearch_staysOpenWithAMessage()
    {
        ScriptedPrompter prompter;
        DownloadList list;
        list.add(QStringLiteral("http://a/1"), QStringLiteral("n"), {}, QStringLiteral("/d/"), {});
        UrlReplaceDialog dialog(list);
        dialog.show();
        // Blanks instead of an empty text: a search string of spaces must be refused as well.
        control<QLineEdit>(&dialog, "findEdit")->setText(QStringLiteral("   "));
        control<QLineEdit>(&dialog, "replacementEdit")->setText(QStringLiteral("x"));
        prompter.expectMessage(QStringLiteral("请输入字符串！"));
        control<QPushButton>(&dialog, "replaceButton")->click();
        QVERIFY(prompter.allAnswered());
        // The recorded message begins with its kind and a "|", so this tells an error box from an
        // information box.
        QVERIFY(prompter.shownMessages().first().startsWith(QStringLiteral("error|")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(list.addresses(1), QStringLiteral("http://a/1"));
    }

    void replace_closesAndReports()
    {
        ScriptedPrompter prompter;
        DownloadList list;
        list.add(QStringLiteral("http://a/1"), QStringLiteral("n"), {}, QStringLiteral("/d/"),
                 QStringLiteral("http://a/page"));
        list.add(QStringLiteral("http://b/1"), QStringLiteral("n"), {}, QStringLiteral("/d/"), {});
        UrlReplaceDialog dialog(list);
        dialog.show();
        control<QLineEdit>(&dialog, "findEdit")->setText(QStringLiteral("HTTP://A/"));
        control<QLineEdit>(&dialog, "replacementEdit")->setText(QStringLiteral("http://b/"));
        prompter.expectMessage(QStringLiteral("全部网址替换完成！"));
        control<QPushButton>(&dialog, "replaceButton")->click();
        QVERIFY(prompter.allAnswered());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // Row 1 would repeat row 2's address: it keeps its own and the message says so.
        QCOMPARE(list.addresses(1), QStringLiteral("http://a/1"));
        // The referer is replaced on its own, even in a row whose address stays as it was.
        QCOMPARE(list.referer(1), QStringLiteral("http://b/page"));
        QVERIFY(prompter.shownMessages().first().contains(QStringLiteral("有1项")));
        QVERIFY(prompter.shownMessages().first().startsWith(QStringLiteral("info|")));
    }

    void cancel_changesNothing()
    {
        DownloadList list;
        list.add(QStringLiteral("http://a/1"), QStringLiteral("n"), {}, QStringLiteral("/d/"), {});
        UrlReplaceDialog dialog(list);
        dialog.show();
        // This text occurs in the stored address, so a replacement that ran despite the cancel
        // would show in the row.
        control<QLineEdit>(&dialog, "findEdit")->setText(QStringLiteral("a"));
        control<QPushButton>(&dialog, "cancelButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(list.addresses(1), QStringLiteral("http://a/1"));
    }
};

ZIYUAN_TEST_MAIN(TestUrlReplaceDialog)
#include "test_urlreplacedialog.moc"
