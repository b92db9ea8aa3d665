#include "gui/platform/qtprompter.h"

#include <QApplication>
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

void QtPrompter::fitTitle(QMessageBox& box)
{
    // Room for the title bar's icon and its three buttons besides the text, which the
    // title bar usually draws in bold.
    constexpr int kTitleBarExtras = 160;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int wanted =
        QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
    // The box lays itself out afresh when shown; a spacer across its grid holds the width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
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
    bool ok = false;
    const QString text =
        QInputDialog::getText(dialogParent(), title, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtPrompter::openFileName(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, folder, filter);
}

QString QtPrompter::saveFileName(const QString& title, const QString& suggestedPath,
                                 const QString& filter)
{
    QFileDialog dialog(dialogParent(), title, suggestedPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without extension gets the filter's, before the overwrite question.
    dialog.setDefaultSuffix(Prompt::defaultSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return Prompt::withDefaultSuffix(dialog.selectedFiles().constFirst(), filter);
}

QString QtPrompter::pickFolder(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(dialogParent(), title, startFolder);
}

QString QtPrompter::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void QtPrompter::setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}
