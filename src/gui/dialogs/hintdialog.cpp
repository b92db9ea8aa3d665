/*
 * Builds the parts common to the runtime hint windows. A derived constructor creates the layout
 * and passes it in, and texts and button land in it in the order of the calls.
 */
#include "gui/dialogs/hintdialog.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/base/messageloop.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

HintDialog::HintDialog(const QString& designCaption, int textWidth, QWidget* parent)
    : QDialog(parent), m_textWidth(textWidth)
{
    setWindowTitle(designCaption + QStringLiteral("-") + AppConfig::programTitle());
    setModal(true);
}

QString HintDialog::systemText(const QString& osDescription)
{
    return QStringLiteral("您的操作系统是：") + osDescription;
}

// The label belongs to the dialog from its creation; the layout merely places it. The caller
// chooses the order on screen, and the returned pointer may be ignored.
QLabel* HintDialog::addText(QBoxLayout* layout, const QString& text, const char* name)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    // A fixed width gives the wrapped text its full height in a window that fits it.
    label->setFixedWidth(m_textWidth);
    layout->addWidget(label);
    return label;
}

void HintDialog::addDownloadLink(QBoxLayout* layout)
{
    addText(layout, QStringLiteral("(以下下载链接来自微软网站)"), "sourceLabel");
    m_downloadButton =
        new QPushButton(QStringLiteral("点击进入微软.NET Framework 3.5 下载网页"), this);
    m_downloadButton->setObjectName(QStringLiteral("downloadButton"));
    layout->addWidget(m_downloadButton);
    connect(m_downloadButton, &QPushButton::clicked, this, &HintDialog::openDownloadPage);
}

void HintDialog::openDownloadPage()
{
    Shell::openUrl(AppConfig::componentDownloadAddress());
    // The message loop gets a turn after the address is opened and before the window closes, so
    // keep these three calls in this order.
    MessageLoop::turn(0);
    close();
}
