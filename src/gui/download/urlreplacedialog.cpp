/*
 * Asks for a search text and a replacement and hands both to UrlBatchReplace, which does the work
 * on the download list. The dialog only checks the input and reports the outcome; the list is held
 * by reference and must outlive it.
 */
#include "gui/download/urlreplacedialog.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/download/urlbatchreplace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

UrlReplaceDialog::UrlReplaceDialog(DownloadList& list, QWidget* parent)
    : QDialog(parent), m_list(list)
{
    setWindowTitle(QStringLiteral("网址批量替换-") + AppConfig::programTitle());
    setModal(true);

    auto* grid = new QGridLayout(this);
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("findEdit"));
    m_replacementEdit = new QLineEdit(this);
    m_replacementEdit->setObjectName(QStringLiteral("replacementEdit"));
    grid->addWidget(new QLabel(QStringLiteral("所有网址中的字符串："), this), 0, 0);
    grid->addWidget(m_findEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("将被全部替换为字符串："), this), 1, 0);
    grid->addWidget(m_replacementEdit, 1, 1);

    auto* buttons = new QHBoxLayout;
    m_replaceButton = new QPushButton(QStringLiteral("替换"), this);
    m_replaceButton->setObjectName(QStringLiteral("replaceButton"));
    // Enter in either edit box triggers the replacement.
    m_replaceButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addStretch(1);
    buttons->addWidget(m_replaceButton);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 320);

    connect(m_replaceButton, &QPushButton::clicked, this, &UrlReplaceDialog::replace);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void UrlReplaceDialog::replace()
{
    const QString find = m_findEdit->text();
    // Trimming serves this test only. A text of spaces is refused and the dialog stays open, while
    // " a" is searched for with its space. The replacement is not checked, so it may be empty.
    if (find.trimmed().isEmpty()) {
        Prompt::error(UrlBatchReplace::emptySearchMessage());
        return;
    }
    const UrlBatchReplace::Outcome outcome =
        UrlBatchReplace::replaceAll(m_list, find, m_replacementEdit->text());
    // Closes before reporting, so the completion message does not appear on top of a dialog that
    // is already done.
    accept();
    Prompt::info(UrlBatchReplace::completionMessage(outcome));
}
