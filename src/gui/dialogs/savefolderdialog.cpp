#include "gui/dialogs/savefolderdialog.h"

#include "core/files/folderhistory.h"
#include "gui/platform/windowregistry.h"
#include "core/base/prompter.h"
#include "gui/platform/combohistory.h"
#include "core/files/fileutils.h"
#include "core/base/desktop.h"
#include "core/base/appstate.h"
#include "core/base/settingscatalogue.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
QString withTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}
} // namespace

fSeleFileSavePath::fSeleFileSavePath(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fSeleFileSavePath"));
    setWindowTitle(QStringLiteral("选择下载保存路径－澄岚软件"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("保存到文件夹："), this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setMinimumWidth(360);
    Command1 = new QPushButton(QStringLiteral("..."), this);
    Label3 = new QLabel(QStringLiteral("保存文件名为："), this);
    Option1 = new QRadioButton(QStringLiteral("原文件名"), this);
    Option2 = new QRadioButton(QStringLiteral("文章标题名称"), this);
    Command2 = new QPushButton(QStringLiteral("确定"), this);
    Command3 = new QPushButton(QStringLiteral("取消"), this);
    Command2->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(Command1, 0, 2);
    auto* options = new QHBoxLayout;
    options->addWidget(Option1);
    options->addWidget(Option2);
    options->addStretch();
    grid->addWidget(Label3, 1, 0);
    grid->addLayout(options, 1, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    grid->addLayout(buttons, 2, 0, 1, 3);

    connect(Command1, &QPushButton::clicked, this, &fSeleFileSavePath::browse);
    connect(Command2, &QPushButton::clicked, this, &fSeleFileSavePath::confirm);
    connect(Command3, &QPushButton::clicked, this, &fSeleFileSavePath::reject);

    // Load: every showing starts from the shared values and the history file.
    const AppState& state = appState();
    (state.useAddressFileName ? Option1 : Option2)->setChecked(true);
    const QString history = FolderHistory::filePath();
    if (FolderHistory::isReadableText(history))
        UiHelpers::LoadComboFromFile(Combo1, history);
    UiHelpers::FitComboDropDownWidth(Combo1);
    Combo1->setEditText(state.saveFolder);
}

fSeleFileSavePath* fSeleFileSavePath::create(QWidget* owner)
{
    auto* dialog = new fSeleFileSavePath(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void fSeleFileSavePath::showModal(QWidget* owner)
{
    create(owner)->exec();
}

void fSeleFileSavePath::done(int result)
{
    WindowRegistry::markUnloaded(this);
    QDialog::done(result);
}

void fSeleFileSavePath::browse()
{
    const QString chosen = Shell::BrowseForFolder(Combo1->currentText(),
                                                  QStringLiteral("请选择要浏览的文件夹:"));
    Combo1->setEditText(chosen);
}

void fSeleFileSavePath::confirm()
{
    AppState& state = appState();
    state.useAddressFileName = Option1->isChecked() ? -1 : 0;
    const QString created =
        FileUtils::CreateFolderPath(withTrailingSeparator(Combo1->currentText()));
    Combo1->setEditText(created);
    if (created.isEmpty()) {
        Prompt::error(QStringLiteral("文件夹设置错误！"));
        return;
    }
    state.saveFolder = withTrailingSeparator(created);
    SettingsCatalogue::write(SettingsCatalogue::SaveFolder, state.saveFolder);
    state.saveDialogCancelled = 0;
    Combo1->addItem(created.trimmed());
    const QString history = FolderHistory::filePath();
    FolderHistory::keepUnreadableFile(history);
    UiHelpers::SaveComboToFile(Combo1, history);
    accept();
}

void fSeleFileSavePath::reject()
{
    appState().saveDialogCancelled = -1;
    QDialog::reject();
}
