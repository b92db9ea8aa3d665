/*
 * Shows the program options as controls and turns the controls back into a ProgramOptions value.
 * The constructor builds the controls and then fills them once from the engine's options and the
 * system facts; from there on the controls alone hold the edits. Confirming reads them back and
 * passes the value to ProgramOptions::save together with the engine and the facts. The dialog is
 * accepted when that call returns true; otherwise it stays open with the edits in place.
 */
#include "gui/dialogs/optionsdialog.h"

#include "core/base/appconfig.h"
#include "core/download/downloadengine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Hands back the same pointer with its own type, so a control can be created, named and stored in
// a member in one expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* exampleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    return label;
}

// The version choices in the order shown; the last one, "默认", stands for no emulation.
const char* const kEmulationChoices[] = {"IE7", "IE8", "IE9", "IE10", "IE11"};
} // namespace

// The engine and the facts are kept as references and must outlive the dialog. buildControls() has
// to run first, because showOptions() dereferences the controls it creates.
OptionsDialog::OptionsDialog(DownloadEngine& engine, SystemFacts& facts, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_facts(facts)
{
    setWindowTitle(QStringLiteral("设置-") + AppConfig::programTitle());
    setModal(true);
    buildControls();
    showOptions(ProgramOptions::current(m_engine.options(), m_facts));
}

void OptionsDialog::buildControls()
{
    m_method1Option = named(
        new QRadioButton(QStringLiteral("下载方式一 (支持HTTP，单线程，代理服务器下载)"), this),
        "method1Option");
    m_method2Option =
        named(new QRadioButton(QStringLiteral("下载方式二 (支持HTTP，多线程下载)"), this),
              "method2Option");
    // The group keeps the two methods exclusive. edited() relies on that: it looks at the first
    // button alone and takes the second for granted when the first is off.
    auto* methods = new QButtonGroup(this);
    methods->addButton(m_method1Option);
    methods->addButton(m_method2Option);
    // This preset stays in force when the stored method is neither 1 nor 2, since showOptions()
    // then checks neither button.
    m_method1Option->setChecked(true);

    m_proxyCheck = named(new QCheckBox(QStringLiteral("下载使用代理服务器"), this), "proxyCheck");
    m_proxyAddressEdit = named(new QLineEdit(this), "proxyAddressEdit");
    m_proxyPortEdit = named(new QLineEdit(this), "proxyPortEdit");
    auto* proxy = new QGridLayout;
    proxy->setContentsMargins(24, 0, 0, 0);
    proxy->addWidget(new QLabel(QStringLiteral("地址："), this), 0, 0);
    proxy->addWidget(m_proxyAddressEdit, 0, 1);
    proxy->addWidget(exampleLabel(QStringLiteral("(如：proxy.example.com 或者 192.168.1.1)"), this),
                     0, 2);
    proxy->addWidget(new QLabel(QStringLiteral("端口："), this), 1, 0);
    proxy->addWidget(m_proxyPortEdit, 1, 1);
    proxy->addWidget(exampleLabel(QStringLiteral("(如：3128 或者 80 等等)"), this), 1, 2);
    proxy->setColumnStretch(2, 1);

    m_promptFolderCheck =
        named(new QCheckBox(QStringLiteral("提取网页信息时，提示下载保存路径"), this),
              "promptFolderCheck");

    // "下载文件大小不超过：       MB": the box stands in the blanks.
    m_maxSizeEdit = named(new QLineEdit(QStringLiteral("10"), this), "maxSizeEdit");
    // Room for about ten digits in the dialog's font. This limits the width of the box, not the
    // length of the text.
    m_maxSizeEdit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10);
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("下载文件大小不超过："), this));
    size->addWidget(m_maxSizeEdit);
    size->addWidget(new QLabel(QStringLiteral("MB"), this));
    size->addStretch(1);

    auto* emulationFrame = named(
        new QGroupBox(QStringLiteral("设置本软件内嵌浏览器模拟版本号"), this), "emulationFrame");
    auto* emulation = new QHBoxLayout(emulationFrame);
    m_emulationGroup = new QButtonGroup(this);
    for (const char* choice : kEmulationChoices) {
        auto* option = new QRadioButton(QString::fromLatin1(choice), emulationFrame);
        // The object name is derived from the choice: "IE7" gives "ie7Option".
        option->setObjectName(QString::fromLatin1(choice).toLower() + QStringLiteral("Option"));
        m_emulationGroup->addButton(option);
        emulation->addWidget(option);
    }
    m_defaultEmulationOption =
        named(new QRadioButton(QStringLiteral("默认"), emulationFrame), "defaultEmulationOption");
    m_emulationGroup->addButton(m_defaultEmulationOption);
    emulation->addWidget(m_defaultEmulationOption);
    // showOptions() never checks this button itself, so it must be on beforehand to be the answer
    // when no version matches.
    m_defaultEmulationOption->setChecked(true);
    auto* restartNote =
        named(new QLabel(QStringLiteral("(修改IE版本以后，需要重启本软件才能生效！)"), this),
              "restartNote");
    restartNote->setStyleSheet(QStringLiteral("color: red;"));

    m_okButton = named(new QPushButton(QStringLiteral("确定"), this), "okButton");
    m_closeButton = named(new QPushButton(QStringLiteral("关闭"), this), "closeButton");
    m_okButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_method1Option);
    layout->addWidget(m_method2Option);
    layout->addSpacing(6);
    layout->addWidget(m_proxyCheck);
    layout->addLayout(proxy);
    layout->addSpacing(6);
    layout->addWidget(m_promptFolderCheck);
    layout->addLayout(size);
    layout->addSpacing(6);
    layout->addWidget(emulationFrame);
    layout->addWidget(restartNote);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_okButton, &QPushButton::clicked, this, &OptionsDialog::confirm);
    // Closing this way goes through reject(), so edits are dropped without reaching save().
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Expects freshly built controls: for an unknown method or version name it changes nothing and
// relies on the presets made in buildControls().
void OptionsDialog::showOptions(const ProgramOptions& options)
{
    m_proxyCheck->setChecked(options.proxyEnabled);
    m_proxyAddressEdit->setText(options.proxyAddress);
    m_proxyPortEdit->setText(options.proxyPort);
    if (options.downloadMethod == 1)
        m_method1Option->setChecked(true);
    else if (options.downloadMethod == 2)
        m_method2Option->setChecked(true);
    m_promptFolderCheck->setChecked(options.promptSaveFolderOnHarvest);
    m_maxSizeEdit->setText(options.maxFileSize);
    for (QAbstractButton* option : m_emulationGroup->buttons()) {
        // The match is exact, including case: "IE9" checks that button, while "ie9" or an empty
        // name leaves the default on. Checking one button unchecks the previous one through the
        // group.
        if (option != m_defaultEmulationOption && option->text() == options.ieEmulationName)
            option->setChecked(true);
    }
}

ProgramOptions OptionsDialog::edited() const
{
    ProgramOptions options;
    // A stored method of 0 is shown as method 1 and therefore comes back from here as 1.
    options.downloadMethod = m_method1Option->isChecked() ? 1 : 2;
    options.proxyEnabled = m_proxyCheck->isChecked();
    options.proxyAddress = m_proxyAddressEdit->text();
    options.proxyPort = m_proxyPortEdit->text();
    options.promptSaveFolderOnHarvest = m_promptFolderCheck->isChecked();
    // Size, address and port are passed on as typed, without trimming or conversion; save()
    // decides whether it takes them.
    options.maxFileSize = m_maxSizeEdit->text();
    QAbstractButton* chosen = m_emulationGroup->checkedButton();
    // For the default choice the name keeps the value of a new ProgramOptions, so the label "默认"
    // is never passed on as a version name.
    if (chosen && chosen != m_defaultEmulationOption)
        options.ieEmulationName = chosen->text();
    return options;
}

void OptionsDialog::confirm()
{
    if (!ProgramOptions::save(edited(), m_engine, m_facts)) {
        // Selecting the whole size lets the next keystroke replace it. Leaving without accept()
        // keeps the other edits on screen.
        m_maxSizeEdit->setFocus();
        m_maxSizeEdit->selectAll();
        return;
    }
    accept();
}
