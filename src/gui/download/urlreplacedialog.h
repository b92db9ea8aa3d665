#pragma once

#include <QDialog>

class DownloadList;
class QLineEdit;
class QPushButton;

// "网址批量替换": replaces a text in the addresses and referers of every row of the
// download list. Opened modally by the window registry as "UrlReplace".
class UrlReplaceDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UrlReplaceDialog)

public:
    explicit UrlReplaceDialog(DownloadList& list, QWidget* parent = nullptr);

    // "替换": refused with a message while the search text is empty; otherwise the walk,
    // the dialog closes and the completion is reported.
    void replace();

private:
    DownloadList& m_list;
    QLineEdit* m_findEdit = nullptr;
    QLineEdit* m_replacementEdit = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
