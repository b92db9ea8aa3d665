/*
 * Builds the scheduler controls of the download window and keeps them in step with the engine's
 * options. The constructor creates the widgets before it connects them, so the initial entries and
 * checks write no options. A change by the user goes through changeOptions(), which edits one
 * field and hands the whole options value back to the engine, while the engine's optionsChanged
 * signal brings method and thread changes the other way. load() is a separate step after
 * construction that brings in the stored method, thread choice and duplicate rule, and unload()
 * hands the thread choice back at closing.
 */
#include "gui/download/downloadcontrolspanel.h"

#include "core/download/downloadengine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression. The name is read as Latin-1, so it has to be plain text of that range.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

DownloadControlsPanel::DownloadControlsPanel(DownloadEngine& engine, QWidget* parent)
    : QWidget(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("downloadControlsPanel"));
    buildControls();
    bindEngine();
}

// Lays out three rows: method with threads and pause, the automatic options, and the duplicate
// rule with start and stop. The widgets are children of this panel, which deletes them with
// itself.
void DownloadControlsPanel::buildControls()
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* method = new QHBoxLayout;
    // Shows method 2 only until load() puts the engine's method here.
    m_methodLabel = named(new QLabel(DownloadScheduler::methodLabel(2), this), "methodLabel");
    m_methodSwitchButton =
        named(new QPushButton(QStringLiteral("切换"), this), "methodSwitchButton");
    m_methodSwitchButton->setToolTip(QStringLiteral("更改下载方式"));
    m_threadCombo = named(new QComboBox(this), "threadCombo");
    // The index is one less than the thread count: index 0 reads "1". The thread handler and the
    // clamp in bindEngine() both count on this offset.
    for (int n = 1; n <= DownloadScheduler::kMaxSlots; ++n)
        m_threadCombo->addItem(QString::number(n));
    m_pauseCombo = named(new QComboBox(this), "pauseCombo");
    // Starts at 0, so index and seconds are the same number and the handler can store the index as
    // it is.
    for (int seconds = 0; seconds <= DownloadScheduler::kMaxPauseSeconds; ++seconds)
        m_pauseCombo->addItem(QString::number(seconds));
    m_runningLight = named(new QFrame(this), "runningLight");
    m_runningLight->setFixedSize(12, 12);
    // The radius is half of the fixed 12 pixels, which makes the square frame a round light.
    m_runningLight->setStyleSheet(QStringLiteral("background: #2e9e44; border-radius: 6px;"));
    m_runningLight->hide();
    method->addWidget(m_methodLabel);
    method->addWidget(m_methodSwitchButton);
    method->addWidget(named(new QLabel(QStringLiteral("线程数："), this), "threadLabel"));
    method->addWidget(m_threadCombo);
    method->addWidget(named(new QLabel(QStringLiteral("两个文件下载间隔："), this), "pauseLabel"));
    method->addWidget(m_pauseCombo);
    method->addWidget(new QLabel(QStringLiteral("秒"), this));
    method->addWidget(m_runningLight);
    method->addStretch(1);
    rows->addLayout(method);

    auto* automatic = new QHBoxLayout;
    m_autoStartCheck = named(new QCheckBox(QStringLiteral("当有待下载项时，自动启动下载"), this),
                             "autoStartCheck");
    m_autoRedownloadCheck =
        named(new QCheckBox(QStringLiteral("自动重新下载："), this), "autoRedownloadCheck");
    m_redownloadWhatCombo = named(new QComboBox(this), "redownloadWhatCombo");
    // The index of the chosen entry is stored as redownloadWhat: 0 for failed rows, 1 for HTM and
    // HTML, 2 for both. Reordering these texts would change what a stored number means.
    m_redownloadWhatCombo->addItems({QStringLiteral("出错项"),
                                     QStringLiteral("文件类型为HTM和HTML项"),
                                     QStringLiteral("出错项和文件类型为HTM和HTML项")});
    m_redownloadWhatCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_stopOnFailuresCheck =
        named(new QCheckBox(QStringLiteral("有5个以上下载出错或者网页文件，就停止下载"), this),
              "stopOnFailuresCheck");
    m_soundsCheck = named(new QCheckBox(QStringLiteral("声音提示"), this), "soundsCheck");
    // The casts give the braced list one element type; with mixed widget pointers the loop would
    // not compile.
    for (QWidget* widget :
         {static_cast<QWidget*>(m_autoStartCheck), static_cast<QWidget*>(m_autoRedownloadCheck),
          static_cast<QWidget*>(m_redownloadWhatCombo),
          static_cast<QWidget*>(m_stopOnFailuresCheck), static_cast<QWidget*>(m_soundsCheck)})
        automatic->addWidget(widget);
    automatic->addStretch(1);
    rows->addLayout(automatic);

    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(QStringLiteral("同名文件："), this));
    m_skipOption =
        named(new QRadioButton(SavedNaming::captionOf(DuplicateRule::Skip), this), "skipOption");
    m_overwriteOption =
        named(new QRadioButton(SavedNaming::captionOf(DuplicateRule::Overwrite), this),
              "overwriteOption");
    m_renameOption = named(new QRadioButton(SavedNaming::captionOf(DuplicateRule::Rename), this),
                           "renameOption");
    // The three buttons share one parent, so Qt lets only one be on. Checking one here means a
    // rule is selected from the start, the same one selectedRule() falls back to.
    m_renameOption->setChecked(true);
    m_startButton = named(new QPushButton(QStringLiteral("开始下载"), this), "startButton");
    m_stopButton = named(new QPushButton(QStringLiteral("停止下载"), this), "stopButton");
    for (QWidget* widget :
         {static_cast<QWidget*>(m_skipOption), static_cast<QWidget*>(m_overwriteOption),
          static_cast<QWidget*>(m_renameOption)})
        names->addWidget(widget);
    names->addStretch(1);
    names->addWidget(m_startButton);
    names->addWidget(m_stopButton);
    rows->addLayout(names);
}

// Works on a copy of the current options, so the fields that change() leaves alone keep their
// values. With 3 threads set, choosing a pause of 2 seconds sends a value that still says 3
// threads.
void DownloadControlsPanel::changeOptions(const std::function<void(DownloadOptions&)>& change)
{
    DownloadOptions options = m_engine.options();
    change(options);
    m_engine.setOptions(options);
}

void DownloadControlsPanel::bindEngine()
{
    DownloadScheduler* s = &m_engine.scheduler();
    // The engine picks the next method and returns its number, which showMethod() then displays.
    connect(m_methodSwitchButton, &QPushButton::clicked, this,
            [this] { showMethod(m_engine.switchDownloadMethod()); });
    connect(m_threadCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        changeOptions([index](DownloadOptions& o) { o.threadCount = index + 1; });
    });
    connect(m_pauseCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        changeOptions([index](DownloadOptions& o) { o.pauseSeconds = index; });
    });
    connect(m_autoStartCheck, &QCheckBox::toggled, this,
            [this](bool on) { changeOptions([on](DownloadOptions& o) { o.autoStart = on; }); });
    connect(m_autoRedownloadCheck, &QCheckBox::toggled, this, [this](bool on) {
        changeOptions([on](DownloadOptions& o) { o.autoRedownload = on; });
    });
    connect(m_redownloadWhatCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        changeOptions([index](DownloadOptions& o) { o.redownloadWhat = index; });
    });
    connect(m_stopOnFailuresCheck, &QCheckBox::toggled, this, [this](bool on) {
        changeOptions([on](DownloadOptions& o) { o.stopOnFailures = on; });
    });
    connect(m_soundsCheck, &QCheckBox::toggled, this,
            [this](bool on) { changeOptions([on](DownloadOptions& o) { o.sounds = on; }); });
    // A click toggles two buttons, one off and one on. Only the one going on writes, so the rule
    // is set once per change.
    for (QRadioButton* option : {m_skipOption, m_overwriteOption, m_renameOption}) {
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                changeOptions(
                    [rule = selectedRule()](DownloadOptions& o) { o.duplicateRule = rule; });
        });
    }

    // The options dialog changes the method (and under method 2 the thread count) while
    // this window is open.
    connect(&m_engine, &DownloadEngine::optionsChanged, this, [this] {
        const DownloadOptions& options = m_engine.options();
        m_methodLabel->setText(DownloadScheduler::methodLabel(options.method));
        m_threadCombo->setEnabled(options.method != 1);
        // Turns the count into an index and keeps it inside the list: 1 gives 0, 0 also gives 0,
        // and a count above the highest entry gives the last one.
        const int threadIndex = qBound(0, options.threadCount - 1, m_threadCombo->count() - 1);
        // Setting the index runs the thread handler, which writes the options back. An index that
        // already fits is left alone, so a change that began in this combo ends here. Under method
        // 1 the disabled combo keeps its index.
        if (options.method != 1 && m_threadCombo->currentIndex() != threadIndex)
            m_threadCombo->setCurrentIndex(threadIndex);
    });

    connect(m_startButton, &QPushButton::clicked, s, &DownloadScheduler::startDownloads);
    connect(m_stopButton, &QPushButton::clicked, s, &DownloadScheduler::stopAllDownloads);

    connect(s, &DownloadScheduler::automaticOptionsCleared, this, [this] {
        // Unchecking runs the toggled handlers, so both options are switched off in the engine as
        // well; a box that is already off emits nothing.
        m_autoStartCheck->setChecked(false);
        m_autoRedownloadCheck->setChecked(false);
        // Everything stops: the transfer's last state is no longer true.
        emit panelText(3, QString());
    });
    connect(s, &DownloadScheduler::runningChanged, m_runningLight, &QWidget::setVisible);
    InetControl* inet = &m_engine.inet();
    connect(inet, &InetControl::StateChanged, this, [this, inet](int state) {
        emit panelText(
            3, SingleTransfer::stateText(state, inet->ResponseCode(), inet->ResponseInfo()));
    });
}

// Asks only two buttons; anything else counts as Rename.
DuplicateRule DownloadControlsPanel::selectedRule() const
{
    if (m_skipOption->isChecked())
        return DuplicateRule::Skip;
    if (m_overwriteOption->isChecked())
        return DuplicateRule::Overwrite;
    return DuplicateRule::Rename;
}

// Checking a button that was off also writes the rule to the engine through its toggled handler. A
// button that is already on emits nothing.
void DownloadControlsPanel::selectRule(DuplicateRule rule)
{
    switch (rule) {
    case DuplicateRule::Skip:
        m_skipOption->setChecked(true);
        break;
    case DuplicateRule::Overwrite:
        m_overwriteOption->setChecked(true);
        break;
    case DuplicateRule::Rename:
        m_renameOption->setChecked(true);
        break;
    }
}

// Going back to index 0 means one thread. If the combo stood at 4 threads, the handler writes a
// thread count of 1 to the engine. Method 1 locks the choice.
void DownloadControlsPanel::showMethod(int method)
{
    m_methodLabel->setText(DownloadScheduler::methodLabel(method));
    m_threadCombo->setCurrentIndex(0);
    m_threadCombo->setEnabled(method != 1);
}

void DownloadControlsPanel::load()
{
    // Comes first: the method is read from the options after the engine has loaded its settings.
    const int threadIndex = m_engine.loadWindowSettings();
    const int method = m_engine.options().method;
    showMethod(method);
    // Has to follow showMethod(), which resets the combo to index 0. Under method 1 it stays
    // there.
    if (method != 1)
        m_threadCombo->setCurrentIndex(threadIndex);
    const DuplicateRule rule = SavedNaming::loadStoredRule();
    // Written explicitly because selectRule() may emit nothing: with a stored Rename the button is
    // already on.
    changeOptions([rule](DownloadOptions& o) { o.duplicateRule = rule; });
    selectRule(rule);
    m_pauseCombo->setCurrentIndex(0);
}

// Passes the combo's index, not the thread count, just as load() takes the value from
// loadWindowSettings() as an index.
bool DownloadControlsPanel::unload()
{
    return m_engine.unloadWindow(m_threadCombo->currentIndex());
}
