/*
 * Copies a list of files into a chosen folder, with a rule for names that already exist there. The
 * constructor restores the last folder, the folder history and the rule; run() saves them again
 * and then copies file by file. Between files it lets the message loop turn, so clicks are handled
 * while run() is still active. m_running is the shared switch: stop() clears it and the loop ends
 * at its next test. m_sources must be filled before run(), and a close request during a run is put
 * off until the loop has ended.
 */
#include "gui/dialogs/copyfilesdialog.h"

#include "core/files/filecopier.h"
#include "core/files/folderhistory.h"
#include "gui/platform/windowregistry.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "gui/platform/combohistory.h"
#include "core/files/fileutils.h"
#include "core/base/desktop.h"
#include "core/base/settingscatalogue.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kStart = QStringLiteral("开始");
const QString kStop = QStringLiteral("停止");

QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Takes off several slashes if need be, but leaves a lone "/" standing, since that is the root:
// "D:/a//" becomes "D:/a".
QString withoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}
} // namespace

CopyFilesDialog::CopyFilesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_Copy_Move"));
    setWindowTitle(QStringLiteral("复制文件..."));
    setModal(true);

    auto* folderLabel = new QLabel(QStringLiteral("目的文件夹："), this);
    m_folderCombo = new QComboBox(this);
    m_folderCombo->setObjectName(QStringLiteral("destinationCombo"));
    m_folderCombo->setEditable(true);
    // run() adds folders to the list itself, after its own check for duplicates; Enter in the
    // field must not add them as well.
    m_folderCombo->setInsertPolicy(QComboBox::NoInsert);
    m_folderCombo->setMinimumWidth(360);
    m_browseButton = new QPushButton(QStringLiteral("浏览"), this);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));

    auto* frame = new QGroupBox(QStringLiteral("如果同名文件已经存在"), this);
    auto* frameLayout = new QVBoxLayout(frame);
    m_rules = new QButtonGroup(this);
    const char* captions[] = {"跳过", "覆盖", "自动重命名",
                              "文件大小和修改时间均相同：覆盖；否则：自动重命名",
                              "文件大小相同：覆盖；否则：自动重命名"};
    // The button ids 1 to 5 are the rule numbers: they are saved in the settings and cast to
    // CopyRule in run(). The order of the captions must therefore match the rules.
    for (int index = 1; index <= 5; ++index) {
        auto* option = new QRadioButton(QString::fromUtf8(captions[index - 1]), frame);
        option->setObjectName(QStringLiteral("ruleOption%1").arg(index));
        m_rules->addButton(option, index);
        frameLayout->addWidget(option);
    }

    auto* currentLabel = new QLabel(QStringLiteral("当前文件："), this);
    m_currentFileLabel = new QLabel(this);
    m_currentFileLabel->setObjectName(QStringLiteral("currentFileLabel"));
    auto* progressLabel = new QLabel(QStringLiteral("进度;"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setTextVisible(false);
    m_startButton = new QPushButton(kStart, this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_closeButton = new QPushButton(QStringLiteral("关闭"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    auto* codeLabel = new QLabel(QStringLiteral("[ZY-0522]"), this);
    codeLabel->setObjectName(QStringLiteral("codeLabel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(m_folderCombo, 0, 1);
    grid->addWidget(m_browseButton, 0, 2);
    grid->addWidget(frame, 1, 0, 1, 3);
    grid->addWidget(currentLabel, 2, 0);
    grid->addWidget(m_currentFileLabel, 2, 1, 1, 2);
    grid->addWidget(progressLabel, 3, 0);
    grid->addWidget(m_progress, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(codeLabel);
    buttons->addStretch();
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_closeButton);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(m_browseButton, &QPushButton::clicked, this, &CopyFilesDialog::browse);
    connect(m_startButton, &QPushButton::clicked, this, [this] { run(true); });
    connect(m_closeButton, &QPushButton::clicked, this, &CopyFilesDialog::reject);

    const QString history = FolderHistory::filePath();
    if (FolderHistory::isReadableText(history))
        UiHelpers::loadComboFromFile(m_folderCombo, history);
    UiHelpers::fitComboDropDownWidth(m_folderCombo);
    // Set after the history is loaded, so the field shows the saved destination and not an entry
    // of the list.
    m_folderCombo->setEditText(
        SettingsCatalogue::readText(SettingsCatalogue::CopyDestinationFolder));
    const int rule = int(FileCopier::ruleFromIndex(
        SettingsCatalogue::readWholeNumber(SettingsCatalogue::CopyOpIndex)));
    // button() gives null for an unknown id, so ruleFromIndex() has to return a number from 1 to 5
    // whatever the settings hold.
    m_rules->button(rule)->setChecked(true);
}

void CopyFilesDialog::browse()
{
    const QString chosen = Shell::browseForFolder(m_folderCombo->currentText(),
                                                  QStringLiteral("请选择要浏览的文件夹:"));
    m_folderCombo->setEditText(withTrailingSlash(chosen));
}

// Serves as both start and stop, since the button has one handler. A start creates the folder,
// saves folder and rule, updates the history, and only then looks at the files, so the choices are
// kept even when there is nothing to copy.
void CopyFilesDialog::run(bool showMessage)
{
    // A click on "停止" while files are copied arrives here through the message loop; it
    // only stops the run, so the running loop's folder and list stay as they were.
    if (m_running) {
        stop();
        return;
    }

    // An empty result counts as failure; the field is emptied too, and nothing is saved.
    const QString created = FileUtils::createFolderPath(m_folderCombo->currentText());
    m_folderCombo->setEditText(created);
    if (created.isEmpty()) {
        Prompt::error(QStringLiteral("创建文件夹出错！"));
        return;
    }
    const QString destination = withTrailingSlash(created);
    m_folderCombo->setEditText(destination);
    // checkedId() is -1 when no option is checked; rule 4 is used then.
    const int rule = m_rules->checkedId() > 0 ? m_rules->checkedId() : 4;
    SettingsCatalogue::write(SettingsCatalogue::CopyDestinationFolder, destination);
    SettingsCatalogue::write(SettingsCatalogue::CopyOpIndex, QString::number(rule));

    // A folder is one history entry whether or not it was typed with a trailing "/".
    const QString entry = destination.trimmed();
    bool known = false;
    // Compared without trailing slashes and without regard to case: "D:/Docs" in the list matches
    // a typed "d:/docs/", and no second entry is added.
    for (int i = 0; i < m_folderCombo->count() && !known; ++i)
        known = withoutTrailingSlash(m_folderCombo->itemText(i).trimmed())
                    .compare(withoutTrailingSlash(entry), Qt::CaseInsensitive) == 0;
    if (!known)
        m_folderCombo->addItem(entry);
    const QString history = FolderHistory::filePath();
    // The constructor loads nothing from a history file that is not readable text, so this has to
    // come before the save, which writes to the same path.
    FolderHistory::keepUnreadableFile(history);
    UiHelpers::saveComboToFile(m_folderCombo, history);

    m_currentFileLabel->clear();
    FileCopier::dropMissingSources(m_sources);
    if (m_sources.isEmpty())
        return;

    // The loop works on its own copy, so the list stays fixed even if m_sources changes while
    // messages are handled.
    const QStringList files = m_sources;
    m_startButton->setText(kStop);
    m_running = true;
    // One step more than there are files: with 3 files the range is 0 to 4 and the values are 1, 2
    // and 3, so the bar is not yet full while the last file is copied.
    m_progress->setRange(0, int(files.size()) + 1);
    m_progress->setValue(0);
    for (qsizetype i = 0; i < files.size() && m_running; ++i) {
        m_progress->setValue(int(i) + 1);
        m_currentFileLabel->setText(FileCopier::targetName(files.at(i)));
        // Repaints the label and the bar and delivers waiting clicks. One of them may call stop(),
        // hence the test straight after it, before the next file is begun.
        MessageLoop::turn(0);
        if (!m_running)
            break;
        // Failures pass over the file; the run goes on with the next one.
        FileCopier::copyOne(files.at(i), destination, CopyRule(rule));
    }
    m_running = false;
    m_progress->setValue(0);
    m_currentFileLabel->clear();
    m_startButton->setText(kStart);
    if (showMessage)
        Prompt::info(QStringLiteral("复制文件完成！"));
    // Carries out a close that reject() put off during the run.
    if (m_closeAfterRun)
        QDialog::reject();
}

// Interrupts nothing by itself: a file being copied is finished, and run() does the tidying up
// after its loop.
void CopyFilesDialog::stop()
{
    m_startButton->setText(kStart);
    m_running = false;
}

// QDialog sends Escape and the window's close box here too, so they get the same treatment as the
// button.
void CopyFilesDialog::reject()
{
    // Closing during a run stops it; the dialog closes once the run has ended.
    if (m_running) {
        m_closeAfterRun = true;
        stop();
        return;
    }
    QDialog::reject();
}

// Both accept() and reject() of QDialog end in done(), which makes this the one place to tell the
// registry.
void CopyFilesDialog::done(int result)
{
    WindowRegistry::markUnloaded(this);
    QDialog::done(result);
}
