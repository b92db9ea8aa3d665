#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The usage notes ("使用说明"): a fixed text and a close button.
class UsageDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UsageDialog)

public:
    explicit UsageDialog(QWidget* parent = nullptr);

    // Seven paragraphs, one empty line (CR LF CR LF) between them, ending with CR LF.
    static QString notesText();
    // The text as the box shows it (line breaks without CR).
    QString shownText() const;

private:
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_closeButton = nullptr;
};
