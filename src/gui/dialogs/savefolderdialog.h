#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The save-folder chooser: the folder downloads are saved in and whether saved files keep
// their address's file name or take the article title. Modal and on top of every window;
// it leaves its choice in the shared state (saveFolder, useAddressFileName,
// saveDialogCancelled).
class fSeleFileSavePath final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fSeleFileSavePath)

public:
    explicit fSeleFileSavePath(QWidget* parent = nullptr);

    // A new chooser that is deleted when it closes.
    static fSeleFileSavePath* create(QWidget* owner = nullptr);
    // Shows a new chooser modally and returns when it closes.
    static void showModal(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label3 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;

    // "..." : the folder picker.
    void browse();
    // "确定": creates the folder, stores the choice and the history; stays open on failure.
    void confirm();
    // "取消" (also the close box and Escape).
    void reject() override;
    // A closed chooser no longer counts as loaded, so the next showing starts afresh.
    void done(int result) override;
};
