/*
 * Lets the user pick a download folder and a naming rule, and returns both as one value. The
 * constructor fills the controls from the given choice and the history file. Browsing changes just
 * the text in the folder field; confirming creates the folder, then updates the choice, the
 * settings and the history, and closes. The choice passed in stays untouched until the folder has
 * been created. Closing by either button runs through done(), which tells the window registry.
 */
#include "gui/dialogs/savefolderdialog.h"

#include "core/base/desktop.h"
#include "core/base/prompter.h"
#include "core/base/settingscatalogue.h"
#include "core/files/fileutils.h"
#include "core/files/folderhistory.h"
#include "gui/platform/combohistory.h"
#include "gui/platform/windowregistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
// Accepts either kind of slash as an ending: "D:/a" becomes "D:/a/", while "D:/a/" is returned
// unchanged.
QString withTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

SaveFolderDialog::SaveFolderDialog(const SaveFolderChoice& current, QWidget* parent)
    : QDialog(parent), m_choice(current)
{
    setObjectName(QStringLiteral("fSeleFileSavePath"));
    setWindowTitle(QStringLiteral("选择下载保存路径－澄岚软件"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    m_folderLabel = named(new QLabel(QStringLiteral("保存到文件夹："), this), "folderLabel");
    m_folderCombo = named(new QComboBox(this), "folderCombo");
    m_folderCombo->setEditable(true);
    // Typed text isn't added to the list on Enter; confirm() adds the folder itself once it has
    // been created.
    m_folderCombo->setInsertPolicy(QComboBox::NoInsert);
    m_folderCombo->setMinimumWidth(360);
    m_browseButton = named(new QPushButton(QStringLiteral("..."), this), "browseButton");
    m_namingLabel = named(new QLabel(QStringLiteral("保存文件名为："), this), "namingLabel");
    m_addressNameOption =
        named(new QRadioButton(QStringLiteral("原文件名"), this), "addressNameOption");
    m_titleNameOption =
        named(new QRadioButton(QStringLiteral("文章标题名称"), this), "titleNameOption");
    m_okButton = named(new QPushButton(QStringLiteral("确定"), this), "okButton");
    m_cancelButton = named(new QPushButton(QStringLiteral("取消"), this), "cancelButton");
    m_okButton->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_folderLabel, 0, 0);
    grid->addWidget(m_folderCombo, 0, 1);
    grid->addWidget(m_browseButton, 0, 2);
    auto* options = new QHBoxLayout;
    options->addWidget(m_addressNameOption);
    options->addWidget(m_titleNameOption);
    options->addStretch();
    grid->addWidget(m_namingLabel, 1, 0);
    grid->addLayout(options, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 3);

    connect(m_browseButton, &QPushButton::clicked, this, &SaveFolderDialog::browse);
    connect(m_okButton, &QPushButton::clicked, this, &SaveFolderDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &SaveFolderDialog::reject);

    // Every showing starts from the current choice and the history file.
    (current.useAddressFileName ? m_addressNameOption : m_titleNameOption)->setChecked(true);
    const QString history = FolderHistory::filePath();
    // When the history can't be read as text, the list stays empty and the dialog still works with
    // the current folder.
    if (FolderHistory::isReadableText(history))
        UiHelpers::loadComboFromFile(m_folderCombo, history);
    UiHelpers::fitComboDropDownWidth(m_folderCombo);
    // Set after the list is filled, so the field shows the current folder and not an entry from
    // the history.
    m_folderCombo->setEditText(current.folder);
}

// The dialog lives on the stack for one showing, so the choice is copied out before it is
// destroyed. An empty optional means the caller should keep what it has.
std::optional<SaveFolderChoice> SaveFolderDialog::choose(QWidget* owner,
                                                         const SaveFolderChoice& current)
{
    SaveFolderDialog dialog(current, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

// accept() and reject() both end here, so this one override covers confirming, cancelling and Esc.
void SaveFolderDialog::done(int result)
{
    WindowRegistry::markUnloaded(this);
    QDialog::done(result);
}

void SaveFolderDialog::browse()
{
    const QString chosen = Shell::browseForFolder(m_folderCombo->currentText(),
                                                  QStringLiteral("请选择要浏览的文件夹:"));
    m_folderCombo->setEditText(chosen);
}

void SaveFolderDialog::confirm()
{
    const bool useAddressFileName = m_addressNameOption->isChecked();
    const QString created =
        FileUtils::createFolderPath(withTrailingSeparator(m_folderCombo->currentText()));
    // The field takes the path as createFolderPath() returned it. An empty result means failure
    // and leaves the field empty behind the error message.
    m_folderCombo->setEditText(created);
    if (created.isEmpty()) {
        Prompt::error(QStringLiteral("文件夹设置错误！"));
        return;
    }
    // From here on the folder exists. The choice and the settings get it with a trailing
    // separator, while the history list gets the returned path without one added.
    m_choice.folder = withTrailingSeparator(created);
    m_choice.useAddressFileName = useAddressFileName;
    SettingsCatalogue::write(SettingsCatalogue::SaveFolder, m_choice.folder);
    m_folderCombo->addItem(created.trimmed());
    const QString history = FolderHistory::filePath();
    // Must come before the save below, which writes to the same path.
    FolderHistory::keepUnreadableFile(history);
    UiHelpers::saveComboToFile(m_folderCombo, history);
    accept();
}
