#include "support/guitestmain.h"

#include <QDialogButtonBox>
#include <QPushButton>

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
        QVERIFY2(shown.startsWith(text), qPrintable(shown));
    }
};

ZIYUAN_TEST_MAIN(TestGuiSetup)
#include "test_guisetup.moc"
