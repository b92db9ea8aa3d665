/*
 * Checks the fixed wording of the usage notes and of the two hint dialogs, and what their buttons
 * do. The usage dialog is opened through WindowRegistry as a modal window, so a timer queued
 * beforehand has to read, change and close it from inside. The hint dialogs are built directly
 * with a system description and share a download button, which is tested through their common base
 * class. A recording launcher catches the address instead of opening it.
 */
#include "core/base/appconfig.h"
#include "gui/dialogs/componenthintdialog.h"
#include "gui/dialogs/permissionhintdialog.h"
#include "gui/dialogs/usagedialog.h"
#include "gui/platform/windowregistry.h"
#include "support/guitestmain.h"
#include "support/recordinglauncher.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// Handed to the hint dialogs, which must show it unchanged after their own label text.
const QString kOs = QStringLiteral("Debian GNU/Linux 12 (bookworm) 版本:12 (内部版本:6.1.0)[64位]");
const QString kDownloadAddress =
    QStringLiteral("https://www.microsoft.com/zh-CN/download/details.aspx?id=21");
} // namespace

class TestHintDialogs : public QObject
{
    Q_OBJECT

    template <class T> static T* control(QWidget* parent, const char* name)
    {
        // A missing name or a wrong type ends the program, so the result is never null for the
        // callers.
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

private slots:
    void usage_fixedText_hasSevenParagraphsAndItsLineBreaks()
    {
        const QString text = UsageDialog::notesText();
        QVERIFY(text.endsWith(QStringLiteral("。\r\n")));
        QVERIFY(!text.endsWith(QStringLiteral("\r\n\r\n")));
        // Paragraphs are separated by an empty line, and the text ends in a single line break.
        // Dropping its two characters keeps that break out of the last paragraph.
        const QStringList paragraphs = text.chopped(2).split(QStringLiteral("\r\n\r\n"));
        QCOMPARE(paragraphs.size(), 7);
        for (int i = 0; i < paragraphs.size(); ++i)
            QVERIFY(paragraphs[i].startsWith(QString::number(i + 1) + QStringLiteral("、")));
        // Only paragraph 1 breaks inside, right after "可以下".
        QCOMPARE(paragraphs[0].count(QStringLiteral("\r\n")), 1);
        QVERIFY(paragraphs[0].contains(QStringLiteral("免费的账号可以下\r\n载免费文档")));
        for (int i = 1; i < paragraphs.size(); ++i)
            QVERIFY(!paragraphs[i].contains(QLatin1Char('\n')));
        // With the \r\n pairs taken out, a \r left over would be one that stood alone.
        QVERIFY(!QString(text).remove(QStringLiteral("\r\n")).contains(QLatin1Char('\r')));
        QCOMPARE(paragraphs[1],
                 QStringLiteral("2、输入关键词，搜索；或者点击栏目到有文档清单出现；"));
    }

    void usage_reopened_showsTheFixedTextAgain()
    {
        WindowRegistry::setFactory(WindowKey::Usage, [] {
            auto* dialog = new UsageDialog;
            // A closed dialog is deleted, so the second round gets a new one from the factory.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            return dialog;
        });
        // QPlainTextEdit returns its line breaks as \n, so the expected text is converted before
        // comparing.
        QString expected = UsageDialog::notesText();
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (int round = 0; round < 2; ++round) {
            QString shown;
            QString caption;
            // Must be queued before open(), which blocks until the dialog is closed. The lambda
            // then runs inside that wait, while the captured locals are still alive.
            QTimer::singleShot(0, this, [&] {
                auto* dialog = qobject_cast<UsageDialog*>(WindowRegistry::find(WindowKey::Usage));
                QVERIFY(dialog);
                caption = dialog->windowTitle();
                auto* box = control<QPlainTextEdit>(dialog, "notesText");
                shown = box->toPlainText();
                // The text is overwritten so that the second round would show "changed" if
                // anything of the first dialog survived.
                box->setReadOnly(false);
                box->setPlainText(QStringLiteral("changed"));
                // Ends the modal wait. Without this click open() would not return.
                control<QPushButton>(dialog, "closeButton")->click();
            });
            WindowRegistry::open(WindowKey::Usage, true);
            QCOMPARE(shown, expected);
            QCOMPARE(caption, QStringLiteral("使用说明-澄岚资源助手"));
        }
        // The factory is shared static state, so it is taken out after use.
        WindowRegistry::setFactory(WindowKey::Usage, nullptr);
    }

    void permissionHint_namesTheExecutable()
    {
        // A made-up name pins the whole sentence. The dialog below uses the real executable name,
        // so only the part around it is compared.
        QCOMPARE(
            PermissionHintDialog::instructionsText(QStringLiteral("tool")),
            QStringLiteral("请找到安装本软件的目标文件夹，选中tool.exe文件，右击鼠标，弹出菜单，"
                           "点击“属性”，弹出属性窗口，切换到“兼容性”页标签，按照以下图片设置，"
                           "点击确定。"));
        PermissionHintDialog dialog(kOs);
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("软件运行权限不足，或者缺少微软组件-澄岚资源助手"));
        const QString executable = AppConfig::executableName();
        QCOMPARE(control<QLabel>(&dialog, "executableLabel")->text(), executable);
        QVERIFY(control<QLabel>(&dialog, "instructionsLabel")
                    ->text()
                    .contains(QStringLiteral("选中") + executable + QStringLiteral(".exe文件，")));
        QCOMPARE(control<QLabel>(&dialog, "systemLabel")->text(),
                 QStringLiteral("您的操作系统是：") + kOs);
        const QPixmap picture = control<QLabel>(&dialog, "settingsPicture")->pixmap();
        // A picture that failed to load would be a null pixmap of size 0 x 0, so this also proves
        // that it was found.
        QCOMPARE(picture.size(), QSize(377, 480));
    }

    void componentHint_showsItsTexts()
    {
        ComponentHintDialog dialog(kOs);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("缺少微软组件-澄岚资源助手"));
        QCOMPARE(control<QLabel>(&dialog, "missingLabel")->text(),
                 QStringLiteral("如果您看到本窗口，说明您的操作系统缺少微软.NET Framework组件，"
                                "本软件可能不能正常运行。"));
        QCOMPARE(control<QLabel>(&dialog, "systemLabel")->text(),
                 QStringLiteral("您的操作系统是：") + kOs);
        QCOMPARE(control<QLabel>(&dialog, "adviceLabel")->text(),
                 QStringLiteral("建议您下载并安装.NET Framework 3.5 中文版。"));
        QCOMPARE(control<QLabel>(&dialog, "sourceLabel")->text(),
                 QStringLiteral("(以下下载链接来自微软网站)"));
    }

    void downloadButton_opensThePageAndCloses()
    {
        for (int which = 0; which < 2; ++which) {
            // A new recorder per round, so the list holds just the address opened by the dialog
            // under test.
            RecordingLauncher launcher;
            std::unique_ptr<HintDialog> dialog;
            if (which == 0)
                dialog = std::make_unique<ComponentHintDialog>(kOs);
            else
                dialog = std::make_unique<PermissionHintDialog>(kOs);
            // Shown first, because on a dialog that was never visible the last check of the loop
            // would prove nothing.
            dialog->show();
            auto* button = control<QPushButton>(dialog.get(), "downloadButton");
            QCOMPARE(button->text(), QStringLiteral("点击进入微软.NET Framework 3.5 下载网页"));
            button->click();
            QCOMPARE(launcher.opened, QStringList{kDownloadAddress});
            QVERIFY(!dialog->isVisible());
        }
    }
};

ZIYUAN_TEST_MAIN(TestHintDialogs)
#include "test_hintdialogs.moc"
