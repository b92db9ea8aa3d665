#include "gui/platform/qtprompter.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget* dialogParent()
{
    return QApplication::activeWindow();
}
} // namespace

PromptAnswer QtPrompter::message(MessageLook look, const QString& text, const QString& title)
{
    switch (look) {
    case MessageLook::Information:
        QMessageBox::information(dialogParent(), title, text);
        return PromptAnswer::Ok;
    case MessageLook::Error:
        QMessageBox::critical(dialogParent(), title, text);
        return PromptAnswer::Ok;
    case MessageLook::Question:
        return QMessageBox::question(dialogParent(), title, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? PromptAnswer::Yes
                   : PromptAnswer::No;
    case MessageLook::PlainQuestion: {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                        dialogParent());
        return box.exec() == QMessageBox::Yes ? PromptAnswer::Yes : PromptAnswer::No;
    }
    case MessageLook::Plain: {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, dialogParent());
        box.exec();
        return PromptAnswer::Ok;
    }
    }
    return PromptAnswer::Ok;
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
    return QFileDialog::getSaveFileName(dialogParent(), title, suggestedPath, filter);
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
