#pragma once

#include "gui/platform/webbrowser.h"

#include <QFile>
#include <QSignalSpy>

// Navigates and waits (bounded) until the page has finished loading.
inline bool navigateAndWait(WebBrowser& browser, const QString& address, int timeoutMs = 15000)
{
    QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
    browser.Navigate(address);
    return done.wait(timeoutMs);
}

// Writes a small local page (UTF-8, marked by its byte order mark) and gives its path.
inline QString writePage(const QString& folder, const QString& name, const QString& html)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("\xEF\xBB\xBF" + html.toUtf8());
    return path;
}
