#pragma once

#include "core/download/downloadoptions.h"
#include "core/files/savednaming.h"

#include <QWidget>
#include <functional>

class DownloadEngine;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

// The download window's scheduler controls: download method, thread count, pause,
// automatic options, the duplicate rule, start and stop, and the type tools. Every change
// goes to the engine as a new options value. (The menus are the window's.)
class DownloadControlsPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadControlsPanel)

public:
    explicit DownloadControlsPanel(DownloadEngine& engine, QWidget* parent = nullptr);

    // The rule of the selected option button.
    DuplicateRule selectedRule() const;

    // The window's load and unload steps; unload is false when the user keeps the window.
    void load();
    bool unload();

signals:
    // Status bar panel texts (panel 3: the transfer control's state).
    void panelText(int panel, const QString& text);

private:
    void buildControls();
    void bindEngine();
    // The method label and thread choice after the method changed.
    void showMethod(int method);
    void selectRule(DuplicateRule rule);
    void changeOptions(const std::function<void(DownloadOptions&)>& change);

    DownloadEngine& m_engine;
    QLabel* m_methodLabel = nullptr;
    QPushButton* m_methodSwitchButton = nullptr;
    QComboBox* m_threadCombo = nullptr;
    QComboBox* m_pauseCombo = nullptr;
    QCheckBox* m_autoStartCheck = nullptr;
    QCheckBox* m_autoRedownloadCheck = nullptr;
    QComboBox* m_redownloadWhatCombo = nullptr;
    QCheckBox* m_stopOnFailuresCheck = nullptr;
    QCheckBox* m_soundsCheck = nullptr;
    QRadioButton* m_skipOption = nullptr;
    QRadioButton* m_overwriteOption = nullptr;
    QRadioButton* m_renameOption = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QFrame* m_runningLight = nullptr;
};
