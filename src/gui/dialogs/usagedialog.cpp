/*
 * Shows a fixed text in a read-only box. The text is kept with CR LF line ends, and the
 * constructor converts a copy to LF for display, so the stored form and the shown form differ in
 * their line breaks alone.
 */
#include "gui/dialogs/usagedialog.h"

#include "core/base/appconfig.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

UsageDialog::UsageDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("使用说明-") + AppConfig::programTitle());
    setModal(true);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesText"));
    m_notes->setReadOnly(true);
    // The box breaks lines at LF only; a CR would show as an extra break.
    QString shown = notesText();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_notes->setPlainText(shown);
    m_closeButton = new QPushButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    auto* layout = new QVBoxLayout(this);
    // The stretch factor gives the notes all spare height when the window grows; the button row
    // keeps its own.
    layout->addWidget(m_notes, 1);
    layout->addLayout(buttons);
    resize(640, 420);
    // Small enough to move aside, large enough for its title and a few lines of the notes.
    setMinimumSize(360, 240);

    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString UsageDialog::notesText()
{
    const QString crlf = QStringLiteral("\r\n");
    // The first paragraph holds a single CR LF of its own, in the middle of a sentence. A lone
    // line break therefore doesn't mark a new paragraph; the empty line does.
    const QStringList paragraphs{
        QStringLiteral("1、打开学科网首页，采用你的网站帐号/密码登录，本软件不提供网站帐号；"
                       "你也可以注册一个账号,免费的账号可以下") +
            crlf +
            QStringLiteral(
                "载免费文档，并且每天有下载数量限制，下载中途可能会要你输入手机验证码；"),
        QStringLiteral("2、输入关键词，搜索；或者点击栏目到有文档清单出现；"),
        QStringLiteral("3、点击“加入本页到列表”按钮或者“加入全部到列表”按钮，输入需要保存的文件夹；"
                       "如果启动自动翻页，设置限速延时,初始设置10秒,按照你的网络速度来选择，"
                       "网速越快，延时要越大；一旦出现要求输入验证码，就需要加大限速延时；"),
        QStringLiteral("4、点击“分析下载”按钮，选择分析的范围；软件就会下载列表中所有的文件。"),
        QStringLiteral(
            "5、如果只想下载免费文件，只需要在网站注册一个帐号，登录以后就可以搜索分析下载；"
            "只是网站有每一天的下载数目限制；"),
        QStringLiteral(
            "6、一旦出现网站的各种下载限制，软件会主动停止下载，并且弹出不能下载的网页介绍；"),
        QStringLiteral("7、本软件只是辅助批量下载，大大节约下载的时间和精力，没有破解网站的功能，"
                       "请在符合网站规则的要求下使用。"),
    };
    // join() puts separators between the paragraphs and none after the last, so the closing line
    // end is added separately. Two paragraphs A and B would give A, CR LF, CR LF, B, CR LF.
    return paragraphs.join(crlf + crlf) + crlf;
}

// Reads the box itself, so a comparison with notesText() has to replace CR LF by LF first.
QString UsageDialog::shownText() const
{
    return m_notes->toPlainText();
}
