/*
 * Adapts a web page to its host: navigations become signals, script dialogs go through Prompter,
 * and a request for a new window is reduced to its address. For the last, createWindow hands out a
 * temporary page whose first main-frame navigation is reported through the opener and refused.
 */
#include "gui/platform/browserpage.h"

#include "core/base/prompter.h"

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (m_opener) {
        if (isMainFrame) {
            emit m_opener->newWindowAddress(url);
            m_opener = nullptr;
            // Deferred, because the web engine is still inside a call on this very object.
            deleteLater();
        }
        return false;
    }
    emit navigationRequested(url, isMainFrame);
    return true;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType)
{
    // No separate window ever opens: the stand-in learns the address and the owner shows
    // it in this page.
    auto* standIn = new BrowserPage(profile(), this);
    standIn->m_opener = this;
    return standIn;
}

void BrowserPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    if (!m_silent)
        Prompter::instance().message(MessageLook::Plain, msg, title());
}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    // A silent page answers as if the user had cancelled.
    if (m_silent)
        return false;
    return Prompter::instance().message(MessageLook::Question, msg, title()) == PromptAnswer::Yes;
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue,
                                   QString* result)
{
    if (m_silent)
        return false;
    const std::optional<QString> answer = Prompter::instance().inputBox(msg, title(), defaultValue);
    // No value means cancelled; an empty string is a valid answer and is passed on.
    if (!answer)
        return false;
    if (result)
        *result = *answer;
    return true;
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                           const QString&)
{
    // Site scripts log freely; their messages are no concern of the user.
}
