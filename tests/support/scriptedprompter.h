#pragma once

#include "core/base/prompter.h"

#include <QList>
#include <QStringList>

// Answers dialogs from a script set up by the test. A dialog that was not expected, or
// whose text does not contain the expected part, fails the running test.
class ScriptedPrompter final : public Prompter
{
public:
    enum class Kind { Message, Input, OpenFile, SaveFile, Folder };

    ScriptedPrompter();           // installs itself
    ~ScriptedPrompter() override; // restores the real dialogs

    // textPart: a part the dialog's text must contain (empty: any).
    void expectMessage(const QString& textPart, PromptAnswer answer = PromptAnswer::Ok);
    void expectInput(const QString& textPart, std::optional<QString> answer);
    void expectOpenFile(const QString& path);
    void expectSaveFile(const QString& path);
    void expectFolder(const QString& path);

    bool allAnswered() const { return m_script.isEmpty(); }
    // Every message shown, in order ("look|text").
    QStringList shownMessages() const { return m_shown; }
    QString clipboard;

    PromptAnswer message(MessageLook look, const QString& text, const QString& title) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    QString openFileName(const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(const QString& title, const QString& suggestedPath,
                         const QString& filter) override;
    QString pickFolder(const QString& title, const QString& startFolder) override;
    QString clipboardText() override { return clipboard; }
    void setClipboardText(const QString& text) override { clipboard = text; }

    static QString lookName(MessageLook look);

private:
    struct Step
    {
        Kind kind;
        QString textPart;
        PromptAnswer answer = PromptAnswer::Ok;
        std::optional<QString> text;
    };
    Step take(Kind kind, const QString& shownText);

    QList<Step> m_script;
    QStringList m_shown;
};
