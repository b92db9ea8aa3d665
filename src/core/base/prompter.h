#pragma once

#include <QString>
#include <optional>

// The three looks of user-visible messages, plus the plain box some diagnostics use and a
// Yes/No question without an icon.
enum class MessageLook { Information, Error, Question, Plain, PlainQuestion };
enum class PromptAnswer { Ok, Yes, No, Cancel };

// Every message box, input box, file dialog, folder picker and clipboard access goes
// through this service, so tests can answer them from a script instead of blocking.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual PromptAnswer message(MessageLook look, const QString& text, const QString& title) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    // Empty text when cancelled.
    virtual QString openFileName(const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& suggestedPath,
                                 const QString& filter) = 0;
    virtual QString pickFolder(const QString& title, const QString& startFolder) = 0;
    virtual QString clipboardText() = 0;
    virtual void setClipboardText(const QString& text) = 0;

    // The installed service: the real dialogs in the GUI, a script in tests, and without
    // either a console stand-in that answers No.
    static Prompter& instance();
    // Installs a service (the GUI, tests); nullptr goes back to the console stand-in.
    static void setInstance(Prompter* prompter);
};

// Short forms for the common looks; the title defaults to the program title.
namespace Prompt {
void info(const QString& text, const QString& title = {});
void error(const QString& text, const QString& title = {});
void plain(const QString& text, const QString& title = {});
// Question with Yes/No; true for Yes.
bool ask(const QString& text, const QString& title = {});
// The same question without the question icon.
bool askPlain(const QString& text, const QString& title = {});

// The extension of a file filter's first pattern ("*.txt" and "文本 (*.txt)" give "txt"),
// or empty when the pattern names none.
QString defaultSuffix(const QString& filter);
// A chosen save path with the filter's extension added when its file name has none.
QString withDefaultSuffix(const QString& path, const QString& filter);
} // namespace Prompt
