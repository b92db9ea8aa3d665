#pragma once

#include "core/files/savefolderchoice.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The save-folder chooser: the folder downloads are saved in and whether saved files keep
// their address's file name or take the article title. Modal and on top of every window.
// "确定" stores the folder in the settings and the folder history; the caller receives the
// choice as a value and hands it on.
class SaveFolderDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SaveFolderDialog)

public:
    // Starts from the current choice and the history file.
    explicit SaveFolderDialog(const SaveFolderChoice& current, QWidget* parent = nullptr);

    // Shows a chooser modally: the new choice on "确定", nothing on "取消".
    static std::optional<SaveFolderChoice> choose(QWidget* owner, const SaveFolderChoice& current);

    // What was confirmed; meaningful once the dialog was accepted.
    SaveFolderChoice choice() const { return m_choice; }

    // A closed chooser no longer counts as loaded, so the next showing starts afresh.
    void done(int result) override;

private:
    // "...": the folder picker.
    void browse();
    // "确定": creates the folder, stores it and the history; stays open on failure.
    void confirm();

    QLabel* m_folderLabel = nullptr;
    QComboBox* m_folderCombo = nullptr;
    QPushButton* m_browseButton = nullptr;
    QLabel* m_namingLabel = nullptr;
    QRadioButton* m_addressNameOption = nullptr;
    QRadioButton* m_titleNameOption = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    SaveFolderChoice m_choice;
};
