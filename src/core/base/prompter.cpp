/*
 * Routes messages, questions, file dialogs and clipboard access to one installed Prompter, or to a
 * console fallback when none is installed. The message functions in Prompt look the instance up on
 * every call, so a change by setInstance takes effect with the next message. The suffix helpers at
 * the end work on text alone and show nothing.
 */
#include "core/base/prompter.h"

#include "core/base/appconfig.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace {
// Not owned: whoever installs a prompter keeps it alive until another one or nullptr is installed.
Prompter* g_override = nullptr;

QString titleOr(const QString& title)
{
    return title.isEmpty() ? AppConfig::programTitle() : title;
}
} // namespace

namespace {
// Without a display nobody can answer: messages go to standard error, questions are
// answered No and dialogs cancelled.
class ConsolePrompter final : public Prompter
{
public:
    PromptAnswer message(MessageLook look, const QString& text, const QString&) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return look == MessageLook::Question || look == MessageLook::PlainQuestion
                   ? PromptAnswer::No
                   : PromptAnswer::Ok;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    QString clipboardText() override { return m_clipboard; }
    void setClipboardText(const QString& text) override { m_clipboard = text; }

private:
    // Holds the clipboard text within this process only; the one console instance is static, so
    // the text lasts between calls.
    QString m_clipboard;
};
} // namespace

Prompter& Prompter::instance()
{
    static ConsolePrompter console;
    return g_override ? *g_override : console;
}

void Prompter::setInstance(Prompter* prompter)
{
    g_override = prompter;
}

namespace Prompt {
void info(const QString& text, const QString& title)
{
    Prompter::instance().message(MessageLook::Information, text, titleOr(title));
}

void error(const QString& text, const QString& title)
{
    Prompter::instance().message(MessageLook::Error, text, titleOr(title));
}

void plain(const QString& text, const QString& title)
{
    Prompter::instance().message(MessageLook::Plain, text, titleOr(title));
}

bool ask(const QString& text, const QString& title)
{
    // Only Yes gives true; Ok, No and Cancel all count as a refusal.
    return Prompter::instance().message(MessageLook::Question, text, titleOr(title)) ==
           PromptAnswer::Yes;
}
bool askPlain(const QString& text, const QString& title)
{
    return Prompter::instance().message(MessageLook::PlainQuestion, text, titleOr(title)) ==
           PromptAnswer::Yes;
}

QString defaultSuffix(const QString& filter)
{
    // Finds the first pattern whose extension starts with a letter or digit, so "*.*" is passed
    // over and "*.tar.gz" gives "tar"; without a match captured(1) is empty.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return pattern.match(filter).captured(1);
}

QString withDefaultSuffix(const QString& path, const QString& filter)
{
    const QString suffix = defaultSuffix(filter);
    // With "*.txt", "notes" becomes "notes.txt" while "notes.md" stays; an empty path means a
    // cancelled dialog and must stay empty.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}
} // namespace Prompt
