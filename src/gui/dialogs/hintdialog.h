#pragma once

#include <QDialog>

class QBoxLayout;
class QLabel;
class QPushButton;

// What the two runtime hint windows share: the caption, the operating-system line and the
// button that opens the component's download page in the default browser and closes the
// window.
class HintDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HintDialog)

public:
    // "您的操作系统是：" + the description read at start.
    static QString systemText(const QString& osDescription);

    // Opens the download page, lets the desktop take it, and closes the window.
    void openDownloadPage();

protected:
    // textWidth: the width the texts wrap at (the window follows its contents).
    HintDialog(const QString& designCaption, int textWidth, QWidget* parent);

    // A label that wraps at the text width.
    QLabel* addText(QBoxLayout* layout, const QString& text, const char* name);
    // The note on the link's source and the download button.
    void addDownloadLink(QBoxLayout* layout);

private:
    int m_textWidth;
    QPushButton* m_downloadButton = nullptr;
};
