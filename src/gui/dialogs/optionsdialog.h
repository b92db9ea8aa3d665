#pragma once

#include "core/download/programoptions.h"

#include <QDialog>

class DownloadEngine;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct SystemFacts;

// The options dialog ("设置"): download method, proxy, size limit, the save-folder prompt
// and the browser version the embedded browsers present. Each showing starts from the
// engine's options and the facts read at start; "确定" hands the edited values back.
class OptionsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsDialog)

public:
    OptionsDialog(DownloadEngine& engine, SystemFacts& facts, QWidget* parent = nullptr);

    // The values the controls show now.
    ProgramOptions edited() const;

private:
    void buildControls();
    void showOptions(const ProgramOptions& options);
    // "确定": saves and closes; a size that is no number keeps the dialog open.
    void confirm();

    DownloadEngine& m_engine;
    SystemFacts& m_facts;

    QRadioButton* m_method1Option = nullptr;
    QRadioButton* m_method2Option = nullptr;
    QCheckBox* m_proxyCheck = nullptr;
    QLineEdit* m_proxyAddressEdit = nullptr;
    QLineEdit* m_proxyPortEdit = nullptr;
    QCheckBox* m_promptFolderCheck = nullptr;
    QLineEdit* m_maxSizeEdit = nullptr;
    QButtonGroup* m_emulationGroup = nullptr;
    QRadioButton* m_defaultEmulationOption = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
