/*
 * Builds the about box from the program's configured texts and makes plain labels behave like
 * links. The constructor installs this dialog as event filter on the four link labels;
 * eventFilter() then turns entering, leaving and clicking them into underline(), hiding the line
 * and openLink(). The result of the update check comes in as a constructor argument and is only
 * displayed, so a later result does not change an open box.
 */
#include "gui/dialogs/aboutdialog.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/base/systeminfo.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Applied as a strut in the layout, because the dialog takes its size from the layout.
constexpr int kMinimumWidth = 420;

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

AboutDialog::AboutDialog(const QString& newestVersion, QWidget* parent) : QDialog(parent)
{
    const QString title = AppConfig::programTitle();
    setWindowTitle(QStringLiteral("关于『") + title + QStringLiteral("』 "));
    setModal(true);

    auto* icon = named(new QLabel(this), "iconLabel");
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    m_titleLabel = named(new QLabel(title, this), "titleLabel");
    QFont big = m_titleLabel->font();
    // Scaled from the font in use, so the title follows the system setting: 10 points become 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_titleLabel->setFont(big);
    m_versionLabel =
        named(new QLabel(versionText(AppConfig::versionMajor(), AppConfig::versionMinor(),
                                     AppConfig::versionPatch()),
                         this),
              "versionLabel");
    m_makerLabel = named(new QLabel(QStringLiteral("软件制作：澄岚软件"), this), "makerLabel");
    m_newestVersionLink =
        named(new QLabel(newestVersionStatus(newestVersion), this), "newestVersionLink");
    m_newestVersionLink->setToolTip(QStringLiteral("点击打开查看"));
    m_firstSiteLink = named(new QLabel(QStringLiteral("澄岚软件：") +
                                           AppConfig::vendorPage(AppConfig::VendorPage::Home1),
                                       this),
                            "firstSiteLink");
    m_firstSiteLink->setToolTip(QStringLiteral("访问支持网站"));
    m_secondSiteLink = named(new QLabel(QStringLiteral("朔禾软件：") +
                                            AppConfig::vendorPage(AppConfig::VendorPage::Home2),
                                        this),
                             "secondSiteLink");
    m_mailLink = named(
        new QLabel(QStringLiteral("Email：") + AppConfig::vendorFeedbackMail(), this), "mailLink");
    m_mailLink->setToolTip(QStringLiteral("给软件作者写邮件"));
    m_contactLabel = named(new QLabel(AppConfig::vendorContactNumber(), this), "contactLabel");
    // Hidden labels take no room in the layout, so a line without a value leaves no gap.
    m_contactLabel->setVisible(!m_contactLabel->text().isEmpty());
    // Lines whose address is not configured would show a caption and nothing after it.
    m_firstSiteLink->setVisible(!AppConfig::vendorPage(AppConfig::VendorPage::Home1).isEmpty());
    m_secondSiteLink->setVisible(!AppConfig::vendorPage(AppConfig::VendorPage::Home2).isEmpty());
    m_mailLink->setVisible(!AppConfig::vendorFeedbackMail().isEmpty());
    // The contact label is not in this list and stays plain text. A label added here also needs a
    // branch in openLink(), or clicking it does nothing.
    for (QLabel* link : {m_newestVersionLink, m_firstSiteLink, m_secondSiteLink, m_mailLink}) {
        link->setStyleSheet(QStringLiteral("color: #0645ad;"));
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    // Not part of the layout: underline() places it by hand, and it must remain a child of the
    // dialog, like the labels, so that both use the same coordinates.
    m_hoverLine = named(new QFrame(this), "hoverLine");
    m_hoverLine->setFrameShape(QFrame::NoFrame);
    m_hoverLine->setAutoFillBackground(true);
    m_hoverLine->setStyleSheet(QStringLiteral("background-color: #0645ad;"));
    m_hoverLine->hide();

    m_sysInfoButton =
        named(new QPushButton(QStringLiteral("系统信息(&S)..."), this), "sysInfoButton");
    m_okButton = named(new QPushButton(QStringLiteral("确定"), this), "okButton");
    // Makes Enter close the box.
    m_okButton->setDefault(true);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    // Left alignment keeps each label as wide as its text. Stretched over the column, the labels
    // would react to the mouse in the empty space beside the text, and the underline would be
    // drawn too long.
    for (QLabel* label : {m_titleLabel, m_versionLabel, m_makerLabel, m_newestVersionLink,
                          m_firstSiteLink, m_secondSiteLink, m_mailLink, m_contactLabel})
        texts->addWidget(label, 0, Qt::AlignLeft);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_sysInfoButton);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // In a vertical layout a strut sets the least width.
    layout->addStrut(kMinimumWidth);
    // Ties the dialog to its size hint, so it fits the visible lines and cannot be resized by
    // hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_sysInfoButton, &QPushButton::clicked, this, [] { SystemInfo::startSysInfo(); });
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString AboutDialog::versionText(int major, int minor, int revision)
{
    return QStringLiteral("版本 %1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString AboutDialog::newestVersionStatus(const QString& newestVersion)
{
    if (newestVersion.isEmpty())
        return QStringLiteral("[已经是最新版本]");
    return QStringLiteral("[有最新版本可以升级：") + newestVersion + QStringLiteral("]");
}

// Labels are told apart by pointer; one that is not a link falls through without effect.
void AboutDialog::openLink(QLabel* link)
{
    // This link works whether or not a newer version was found.
    if (link == m_newestVersionLink) {
        // Nothing to open while the maker has no web site.
        const QString site = AppConfig::vendorSiteAddress();
        // Site address and executable name are joined with nothing between them, so any separator
        // has to be part of one of them.
        if (!site.isEmpty())
            Shell::openUrl(site + AppConfig::executableName(), false);
    } else if (link == m_firstSiteLink) {
        Shell::openUrl(AppConfig::vendorPage(AppConfig::VendorPage::Home1), true);
    } else if (link == m_secondSiteLink) {
        Shell::openUrl(AppConfig::vendorPage(AppConfig::VendorPage::Home2), true);
    } else if (link == m_mailLink) {
        Shell::sendFeedbackMail();
    }
}

// QRect::bottom() is the last row inside the label, so one more is the first row below it: for a
// label at top 40 with height 16, bottom() is 55 and the line lies at 56. The line is raised so
// that no neighbouring label covers it.
void AboutDialog::underline(QLabel* link)
{
    const QRect under = link->geometry();
    m_hoverLine->setGeometry(under.left(), under.bottom() + 1, under.width(), 1);
    m_hoverLine->show();
    m_hoverLine->raise();
}

// The filter is installed on the link labels only, so a watched QLabel is one of them. The events
// are passed on and not consumed, which keeps the label's normal handling.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link) {
        switch (event->type()) {
        case QEvent::Enter:
            underline(link);
            break;
        case QEvent::Leave:
            m_hoverLine->hide();
            break;
        case QEvent::MouseButtonRelease:
            openLink(link);
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
