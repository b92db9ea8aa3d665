#include "gui/platform/qtprompter.h"

#include "gui/platform/filedialogtexts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
QWidget* dialogParent()
{
    return QApplication::activeWindow();
}
} // namespace

int QtPrompter::titleBarWidth(const QWidget& window)
{
    // Room for the title bar's icon and its three buttons besides the text, which the
    // title bar usually draws in bold.
    constexpr int kTitleBarExtras = 160;
    QFont titleFont = window.font();
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + kTitleBarExtras;
}

void QtPrompter::fitTitle(QDialog& dialog)
{
    const int wanted = titleBarWidth(dialog);
    // Message and input boxes size themselves from their layouts when shown: the width is
    // held in the layout (a spacer across a grid, a strut across a column).
    dialog.sizeHint(); // an input box builds its layout on this first call
    QLayout* layout = dialog.layout();
    auto* column = qobject_cast<QBoxLayout*>(layout);
    if (auto* grid = qobject_cast<QGridLayout*>(layout))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    else if (column && column->direction() == QBoxLayout::TopToBottom)
        column->addStrut(wanted);
    else
        dialog.setMinimumWidth(qMax(dialog.minimumWidth(), wanted));
}

PromptAnswer QtPrompter::message(MessageLook look, const QString& text, const QString& title)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (look) {
    case MessageLook::Information:
        icon = QMessageBox::Information;
        break;
    case MessageLook::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageLook::Question:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageLook::PlainQuestion:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MessageLook::Plain:
        break;
    }
    QMessageBox box(icon, title, text, buttons, dialogParent());
    fitTitle(box);
    const int answer = box.exec();
    if (buttons == QMessageBox::Ok)
        return PromptAnswer::Ok;
    return answer == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
}

std::optional<QString> QtPrompter::inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    fitTitle(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

namespace {
// The chosen paths of a file dialog shown with Chinese size, type and date texts; empty when
// it was cancelled.
QString runFileDialog(QFileDialog& dialog)
{
    FileDialogTexts::install(dialog);
    // Room for the folder's path and the columns at the dialog's smallest.
    dialog.setMinimumSize(520, 360);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
} // namespace

QString QtPrompter::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    QFileDialog dialog(dialogParent(), title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return runFileDialog(dialog);
}

QString QtPrompter::saveFileName(const QString& title, const QString& suggestedPath,
                                 const QString& filter)
{
    QFileDialog dialog(dialogParent(), title, suggestedPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without extension gets the filter's, before the overwrite question.
    dialog.setDefaultSuffix(Prompt::defaultSuffix(filter));
    return Prompt::withDefaultSuffix(runFileDialog(dialog), filter);
}

QString QtPrompter::pickFolder(const QString& title, const QString& startFolder)
{
    QFileDialog dialog(dialogParent(), title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return runFileDialog(dialog);
}

QString QtPrompter::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void QtPrompter::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}
