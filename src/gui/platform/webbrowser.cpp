/*
 * Wraps a web engine view and turns the engine's asynchronous page calls into signals and waiting
 * calls. Navigate starts a load, and the page's signals then keep the busy flag and the status
 * text current. Reads and writes of page content are scripts sent through evaluate(), which turns
 * the message loop until an answer or the deadline arrives. Other events, even the closing of this
 * window, can therefore run during such a call. Snapshots and cookie reads yield nothing until a
 * first Navigate has been accepted.
 */
#include "gui/platform/webbrowser.h"

#include "gui/platform/browserpage.h"
#include "core/base/messageloop.h"
#include "gui/platform/webprofile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace {
// A text as a JavaScript string literal.
QString jsString(const QString& text)
{
    // JSON escapes quotes, backslashes and line breaks; wrapping the text in an array and cutting
    // off the two brackets leaves just the quoted literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString elementExpression(const QString& tag, int index)
{
    // Passing both values to one arg() call fills them in a single pass, so a percent sign in the
    // tag is not taken for a placeholder. An index past the end yields undefined, which the
    // calling scripts test for.
    return QStringLiteral("document.getElementsByTagName(%1)[%2]")
        .arg(jsString(tag), QString::number(index));
}

QUrl addressToUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return QUrl(QStringLiteral("about:blank"));
    // Absolute paths are caught before fromUserInput, which guesses at a scheme; text containing
    // "://" is left to it as a URL.
    if (QFileInfo(trimmed).isAbsolute() && !trimmed.contains(QLatin1String("://")))
        return QUrl::fromLocalFile(trimmed);
    return QUrl::fromUserInput(trimmed);
}
} // namespace

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent)
{
    m_view = new QWebEngineView(this);
    // The view is the page's parent, so the page is destroyed along with this widget's children.
    m_page = new BrowserPage(WebProfile::shared(), m_view);
    m_view->setPage(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_page, &BrowserPage::navigationRequested, this,
            [this](const QUrl& url, bool isMainFrame) {
                // Frames inside a page announce their navigation too, but only the main frame
                // changes the status text.
                const QString address = url.toString();
                emit BeforeNavigate2(address);
                if (isMainFrame)
                    emit StatusTextChange(QStringLiteral("正在打开网页 ") + address);
            });
    connect(m_page, &BrowserPage::newWindowAddress, this, [this](const QUrl& url) {
        const QString address = url.toString();
        // Listeners hear of the request before this browser leaves its current page; an empty
        // address is announced but not loaded.
        emit NewWindow2(address);
        if (!url.isEmpty())
            Navigate(address);
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, &WebBrowser::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebBrowser::onLoadFinished);
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebBrowser::TitleChange);
    connect(m_page, &QWebEnginePage::linkHovered, this, &WebBrowser::StatusTextChange);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &WebBrowser::WindowClosing);
}

WebBrowser::~WebBrowser() = default;

void WebBrowser::Navigate(const QString& address)
{
    const QUrl url = addressToUrl(address);
    if (!url.isValid())
        return;
    m_everNavigated = true;
    // Set here rather than left to loadStarted, so a caller that polls Busy() right after Navigate
    // does not see an idle browser.
    m_busy = true;
    m_page->load(url);
}

void WebBrowser::GoBack()
{
    if (m_page->history()->canGoBack())
        m_page->triggerAction(QWebEnginePage::Back);
}

void WebBrowser::GoForward()
{
    if (m_page->history()->canGoForward())
        m_page->triggerAction(QWebEnginePage::Forward);
}

void WebBrowser::setSilent(bool silent)
{
    m_page->setSilent(silent);
}

bool WebBrowser::Silent() const
{
    return m_page->silent();
}

QString WebBrowser::LocationURL() const
{
    return m_page->url().toString();
}

QString WebBrowser::LocationName() const
{
    return m_page->title();
}

std::optional<QVariant> WebBrowser::evaluate(const QString& script, int timeoutMs)
{
    // The callback can arrive after the deadline, when this call has returned, so it shares
    // ownership of the result instead of pointing into the stack.
    auto result = std::make_shared<std::optional<QVariant>>();
    QPointer<WebBrowser> self(this);
    m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                          [result](const QVariant& value) { *result = value; });
    // The window may close while the loop turns; then there is no answer.
    MessageLoop::waitFor([&] { return result->has_value() || !self; }, timeoutMs);
    if (!self)
        return std::nullopt;
    // Still empty if the deadline passed. A script that returned undefined counts as answered and
    // gives an invalid QVariant.
    return *result;
}

void WebBrowser::readCookie(const std::function<void(const QString&)>& done)
{
    if (!m_everNavigated)
        return;
    QPointer<WebBrowser> self(this);
    m_page->runJavaScript(
        QStringLiteral("(function(){try{return document.cookie}catch(e){return ''}})()"),
        QWebEngineScript::MainWorld, [self, done](const QVariant& value) {
            // The callback may run after the browser is gone, so it checks the guarded pointer
            // before passing the text on.
            if (self && value.isValid())
                done(value.toString());
        });
}

std::optional<PageSnapshot> WebBrowser::snapshot(int timeoutMs)
{
    if (!m_everNavigated)
        return std::nullopt;
    const std::optional<QVariant> answer = evaluate(
        // Pages of an opaque origin (about:blank) refuse to give a cookie.
        QStringLiteral(
            "[document.URL, (function(){try{return document.cookie}catch(e){return ''}})(),"
            " document.documentElement ? document.documentElement.outerHTML : '']"),
        timeoutMs);
    if (!answer)
        return std::nullopt;
    const QVariantList parts = answer->toList();
    // The script returns exactly three entries; any other shape, such as an answer that is not a
    // list, counts as no snapshot.
    if (parts.size() != 3)
        return std::nullopt;
    // The same form of address as LocationURL (percent-encoding decoded).
    return PageSnapshot{QUrl(parts[0].toString()).toString(), parts[1].toString(),
                        parts[2].toString()};
}

HtmlDocument WebBrowser::Document(int timeoutMs)
{
    const std::optional<PageSnapshot> page = snapshot(timeoutMs);
    if (!page)
        return {};
    HtmlDocument document = HtmlDocument::parse(page->html, page->url);
    // The parser receives only markup and address, so the cookie is added separately.
    document.setCookie(page->cookie);
    return document;
}

bool WebBrowser::click(const HtmlElement& element, int timeoutMs)
{
    // A snapshot element is found again by tag name and position, so the live page must still have
    // its elements of that tag in the same order.
    return !element.isNull() && click(element.localName(), element.indexInTag(), timeoutMs);
}

bool WebBrowser::setValue(const HtmlElement& element, const QString& value, int timeoutMs)
{
    return !element.isNull() &&
           setValue(element.localName(), element.indexInTag(), value, timeoutMs);
}

bool WebBrowser::click(const QString& tag, int index, int timeoutMs)
{
    const QString script = QStringLiteral("(function(){var e=%1;if(!e)return false;"
                                          "e.click();return true;})()")
                               .arg(elementExpression(tag, index));
    const std::optional<QVariant> answer = evaluate(script, timeoutMs);
    // A missing element and a missing answer both end as false.
    return answer && answer->toBool();
}

// The element expression and the value are filled in by one arg() call, so a value containing "%1"
// reaches the field unchanged.
bool WebBrowser::setValue(const QString& tag, int index, const QString& value, int timeoutMs)
{
    // Input events as well, so that page scripts watching the field see the change.
    const QString script =
        QStringLiteral("(function(){var e=%1;if(!e)return false;e.value=%2;"
                       "e.dispatchEvent(new Event('input',{bubbles:true}));"
                       "e.dispatchEvent(new Event('change',{bubbles:true}));return true;})()")
            .arg(elementExpression(tag, index), jsString(value));
    const std::optional<QVariant> answer = evaluate(script, timeoutMs);
    return answer && answer->toBool();
}

void WebBrowser::onLoadStarted()
{
    // Covers loads that did not come through Navigate, such as followed links and history steps.
    m_busy = true;
}

void WebBrowser::onLoadFinished(bool)
{
    // Cleared before the signals, so a handler that calls Navigate has its new busy state kept.
    // The success flag is ignored: failed loads also emit DocumentComplete.
    m_busy = false;
    emit DocumentComplete(true, LocationURL());
    emit StatusTextChange(QStringLiteral("完成"));
}
