#pragma once

#include <QWebEnginePage>

// The page of an embedded browser: reports navigations, keeps new windows inside the
// same browser, and routes (or, when silent, swallows) the page's script dialogs.
class BrowserPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserPage)

public:
    explicit BrowserPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    void setSilent(bool silent) { m_silent = silent; }
    bool silent() const { return m_silent; }

signals:
    void navigationRequested(const QUrl& url, bool isMainFrame);
    // A page asked for a new window that would show this address.
    void newWindowAddress(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    // A stand-in page handed out for a new window: it reports the address its first
    // navigation wants and refuses to load it.
    BrowserPage* m_opener = nullptr;
    bool m_silent = false;
};
