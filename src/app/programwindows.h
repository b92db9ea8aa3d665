#pragma once

#include "core/download/downloadengine.h"
#include "gui/cover/coverwindow.h"

#include <QPointer>
#include <memory>

class BrowserDownloads;

// The composition root: one download engine for the whole run, the windows that bind to
// it (registered by key), and the rule that shows the download window when harvesting
// hands rows over. The program and the end-to-end test build the same thing.
class ProgramWindows
{
public:
    ProgramWindows();
    ~ProgramWindows();

    // Shows the cover: the program's first window.
    void start();
    // Another start of the program asked for this copy: the cover when it is shown, else
    // the window used last, comes to the front.
    void bringToFront();

    DownloadEngine& engine() { return m_engine; }
    CoverWindow& cover() { return m_cover; }

private:
    void registerWindows();

    DownloadEngine m_engine;
    // The cover reads the machine's facts when it loads, before any work window opens.
    CoverWindow m_cover;
    std::unique_ptr<BrowserDownloads> m_browserDownloads;
    QPointer<QWidget> m_lastWindow;
};
