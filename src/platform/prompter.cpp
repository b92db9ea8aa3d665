/*
 * Sends messages and questions through one replaceable Prompter. The Prompt helpers fill in a
 * missing title, choose a look and call Prompter::instance(), which prefers an installed override
 * to the built-in QtPrompter.
 */
#include "platform/prompter.h"

#include "platform/appconfig.h"
#include "platform/qtprompter.h"

namespace {
Prompter* g_override = nullptr;

QString titleOr(const QString& title)
{
    return title.isEmpty() ? AppConfig::programTitle() : title;
}
} // namespace

Prompter& Prompter::instance()
{
    static QtPrompter real;
    return g_override ? *g_override : real;
}

// Keeps the bare pointer without owning it, so the object must outlive its installation; nullptr
// brings QtPrompter back.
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
    // Every answer other than Yes counts as a refusal.
    return Prompter::instance().message(MessageLook::Question, text, titleOr(title)) ==
           PromptAnswer::Yes;
}
} // namespace Prompt
