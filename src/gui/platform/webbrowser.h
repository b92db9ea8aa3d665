#pragma once

#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/html/htmldocument.h"

class BrowserPage;
class QWebEngineView;

// What a browser shows at one moment: its address, cookie text and complete markup.
struct PageSnapshot
{
    QString url;
    QString cookie; // name=value pairs separated by "; " as the page sees them
    QString html;   // the document element's outerHTML
};

// An embedded browser on the program's one shared profile. Operations return at once
// (Navigate) or wait for the page with a deadline while the message loop turns (Document,
// click, value writes); a page that never answers gives "nothing", never a hang or crash.
class WebBrowser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebBrowser)

public:
    static constexpr int kPageWaitMs = 5000;

    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    // An address, "about:blank" or a local file path; starts loading and returns.
    void Navigate(const QString& address);
    void GoBack();
    void GoForward();
    // True from the start of a page load until it finishes.
    bool Busy() const { return m_busy; }
    // Silent: page script dialogs are suppressed (alert ignored, confirm/prompt cancelled).
    void setSilent(bool silent);
    bool Silent() const;

    QString LocationURL() const;
    QString LocationName() const;

    // The shown page now, or nullopt when there is none yet or the page did not answer.
    std::optional<PageSnapshot> snapshot(int timeoutMs = kPageWaitMs);
    // The same snapshot parsed (URL and cookie included); a null document in those cases.
    HtmlDocument Document(int timeoutMs = kPageWaitMs);

    // Acts on the live element number `index` (0-based) of getElementsByTagName(tag).
    // False when the element is missing or the page did not answer.
    bool click(const QString& tag, int index, int timeoutMs = kPageWaitMs);
    bool setValue(const QString& tag, int index, const QString& value, int timeoutMs = kPageWaitMs);
    // The same for an element of a Document() snapshot.
    bool click(const HtmlElement& element, int timeoutMs = kPageWaitMs);
    bool setValue(const HtmlElement& element, const QString& value, int timeoutMs = kPageWaitMs);

    // Reads document.cookie without waiting: `done` gets the text later (not at all when the
    // page gives no answer or the browser is gone). Safe inside the browser's own events.
    void readCookie(const std::function<void(const QString&)>& done);

    // Runs a script in the page and waits for its result (nullopt without an answer).
    std::optional<QVariant> evaluate(const QString& script, int timeoutMs = kPageWaitMs);

    QWebEngineView* view() const { return m_view; }

signals:
    void BeforeNavigate2(const QString& address);
    // A page asked for a new window; the address opens in this browser instead.
    void NewWindow2(const QString& address);
    // A page finished loading (the engine reports the top-level page only).
    void DocumentComplete(bool topLevelFrame, const QString& address);
    // Status bar text; "完成" when loading finished.
    void StatusTextChange(const QString& text);
    void TitleChange(const QString& text);
    // The page asked to close its window; the request is always refused.
    void WindowClosing();

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);

    QWebEngineView* m_view = nullptr;
    BrowserPage* m_page = nullptr;
    bool m_busy = false;
    bool m_everNavigated = false;
};
