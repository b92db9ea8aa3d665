/*
 * Plays back a queue of expected dialogs. The expect functions append steps, and each dialog the
 * program opens ends up in take(), which removes the first step, checks its kind and text, and
 * hands back the prepared answer. Order therefore matters: dialogs must appear in the order they
 * were scripted. At the end allAnswered() tells whether steps were left over.
 */
#include "support/scriptedprompter.h"

#include <QTest>

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::setInstance(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::setInstance(nullptr);
}

void ScriptedPrompter::expectMessage(const QString& textPart, PromptAnswer answer)
{
    m_script.append({Kind::Message, textPart, answer, std::nullopt});
}

void ScriptedPrompter::expectInput(const QString& textPart, std::optional<QString> answer)
{
    // An empty optional is passed on unchanged as the result of the input box.
    m_script.append({Kind::Input, textPart, PromptAnswer::Ok, std::move(answer)});
}

void ScriptedPrompter::expectOpenFile(const QString& path)
{
    // The text part stays empty, and every title contains an empty string, so only the kind is
    // checked.
    m_script.append({Kind::OpenFile, {}, PromptAnswer::Ok, path});
}

void ScriptedPrompter::expectSaveFile(const QString& path)
{
    m_script.append({Kind::SaveFile, {}, PromptAnswer::Ok, path});
}

void ScriptedPrompter::expectFolder(const QString& path)
{
    m_script.append({Kind::Folder, {}, PromptAnswer::Ok, path});
}

QString ScriptedPrompter::lookName(MessageLook look)
{
    switch (look) {
    case MessageLook::Information:
        return QStringLiteral("info");
    case MessageLook::Error:
        return QStringLiteral("error");
    case MessageLook::Question:
        return QStringLiteral("question");
    case MessageLook::PlainQuestion:
        return QStringLiteral("plain question");
    case MessageLook::Plain:
        return QStringLiteral("plain");
    }
    return {};
}

// Failing a test does not leave this function, so the program under test still gets an answer.
// With an empty script that is Cancel and no text, which the file dialogs turn into an empty path.
ScriptedPrompter::Step ScriptedPrompter::take(Kind kind, const QString& shownText)
{
    if (m_script.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected dialog: ") + shownText), __FILE__,
                     __LINE__);
        return {kind, {}, PromptAnswer::Cancel, std::nullopt};
    }
    // The step is used up even when it does not match, and its answer is still returned; the next
    // dialog is compared with the next step.
    Step step = m_script.takeFirst();
    if (step.kind != kind || !shownText.contains(step.textPart)) {
        QTest::qFail(qPrintable(QStringLiteral("dialog not as scripted (expected part \"") +
                                step.textPart + QStringLiteral("\"): ") + shownText),
                     __FILE__, __LINE__);
    }
    return step;
}

PromptAnswer ScriptedPrompter::message(MessageLook look, const QString& text, const QString&)
{
    // Recorded before the check, so an unexpected message is listed as well, for example
    // "error|Disk full".
    m_shown.append(lookName(look) + QLatin1Char('|') + text);
    return take(Kind::Message, text).answer;
}

std::optional<QString> ScriptedPrompter::inputBox(const QString& prompt, const QString&,
                                                  const QString&)
{
    return take(Kind::Input, prompt).text;
}

QString ScriptedPrompter::openFileName(const QString& title, const QString&, const QString&)
{
    return take(Kind::OpenFile, title).text.value_or(QString());
}

QString ScriptedPrompter::saveFileName(const QString& title, const QString&, const QString&)
{
    return take(Kind::SaveFile, title).text.value_or(QString());
}

QString ScriptedPrompter::pickFolder(const QString& title, const QString&)
{
    return take(Kind::Folder, title).text.value_or(QString());
}
