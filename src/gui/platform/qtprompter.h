#pragma once

#include "core/base/prompter.h"

class QDialog;
class QWidget;

// The real dialogs, parented to the active window.
class QtPrompter final : public Prompter
{
public:
    PromptAnswer message(MessageLook look, const QString& text, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& suggestedPath,
                         const QString& filter) override;
    QString pickFolder(const QString& title, const QString& startFolder) override;
    QString clipboardText() override;
    void setClipboardText(const QString& text) override;

    // Widens a dialog so that the window manager's title bar shows its title in full beside
    // its buttons (message and input boxes are otherwise only as wide as their texts).
    static void fitTitle(QDialog& dialog);
    // The width a window needs for the title bar to show its title in full.
    static int titleBarWidth(const QWidget& window);
};
