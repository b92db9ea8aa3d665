/*
 * Builds the program's windows on demand and decides which one comes forward when the program is
 * started again. The constructor registers a factory for each window key and starts tracking the
 * focused window; start() then loads the cover, and later requests through the registry run the
 * factories. Several windows share the one engine and the facts the cover has read. The destructor
 * deletes whatever windows the registry still finds, ahead of the members they use.
 */
#include "app/programwindows.h"

#include "core/net/updatecheck.h"
#include "gui/cache/cacheviewerwindow.h"
#include "gui/dialogs/aboutdialog.h"
#include "gui/dialogs/componenthintdialog.h"
#include "gui/dialogs/copyfilesdialog.h"
#include "gui/dialogs/optionsdialog.h"
#include "gui/dialogs/permissionhintdialog.h"
#include "gui/dialogs/usagedialog.h"
#include "gui/download/browserdownloads.h"
#include "gui/download/downloadwindow.h"
#include "gui/download/urlreplacedialog.h"
#include "gui/platform/webprofile.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"
#include "gui/word/wordtoolwindow.h"

#include <QApplication>
#include <QWindow>

ProgramWindows::ProgramWindows()
{
    // The browser profile holds the stored login; transfers need it from the start.
    m_browserDownloads = std::make_unique<BrowserDownloads>(m_engine, WebProfile::shared());
    registerWindows();
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &m_cover, [this](QWindow* focus) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // The focus is null when another program takes it. Without the first test, a null
            // focus would equal the null handle of a widget that has no native window yet.
            if (focus && window->windowHandle() == focus && window->isVisible())
                m_lastWindow = window;
        }
    });
}

ProgramWindows::~ProgramWindows()
{
    // Windows made by the factories bind to the engine: they go before it does.
    for (const WindowKey key :
         {WindowKey::Search, WindowKey::Download, WindowKey::WordTool, WindowKey::CacheViewer,
          WindowKey::CopyFiles, WindowKey::UrlReplace, WindowKey::Options, WindowKey::About,
          WindowKey::Usage, WindowKey::PermissionHint, WindowKey::ComponentHint})
        delete WindowRegistry::find(key);
}

void ProgramWindows::start()
{
    m_cover.load();
}

void ProgramWindows::bringToFront()
{
    // A visible cover wins over the window used last. The QPointer turns null when that window is
    // deleted, so a closed dialog leaves no dangling pointer.
    QWidget* window = m_cover.isVisible() ? &m_cover : m_lastWindow.data();
    if (!window || !window->isVisible()) {
        window = nullptr;
        // The order is the priority: with the search window hidden and both others visible, the
        // download window is taken.
        for (const WindowKey key : {WindowKey::Search, WindowKey::Download, WindowKey::WordTool}) {
            QWidget* work = WindowRegistry::find(key);
            if (work && work->isVisible()) {
                window = work;
                break;
            }
        }
    }
    // Nothing is visible, so the cover is taken although hidden; show() below brings it back.
    if (!window)
        window = &m_cover;
    // Only the minimized bit is cleared, so a window that was maximized before comes back
    // maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Runs in the constructor, before start() loads the cover. The factories therefore ask the cover
// for its facts when they run; a copy taken here would predate the loading.
void ProgramWindows::registerWindows()
{
    WindowRegistry::setFactory(WindowKey::Search, [this] {
        auto* window = new SearchWindow(m_engine, m_cover.systemFacts());
        window->load();
        return window;
    });
    WindowRegistry::setFactory(WindowKey::Download,
                               [this] { return new DownloadWindow(m_engine); });
    WindowRegistry::setFactory(WindowKey::WordTool, [] { return new WordToolWindow; });
    // The download window may not exist when the engine asks for it, so the connection hangs on
    // the application and the window is fetched or made at each request.
    QObject::connect(&m_engine, &DownloadEngine::showRequested, qApp, [](bool restore) {
        auto* window =
            qobject_cast<DownloadWindow*>(WindowRegistry::getOrCreate(WindowKey::Download));
        if (window)
            window->showFromHandOff(restore);
    });
    WindowRegistry::setFactory(WindowKey::UrlReplace, [this] {
        auto* dialog = new UrlReplaceDialog(m_engine.list());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    });
    WindowRegistry::setFactory(WindowKey::CacheViewer, [] { return new CacheViewerWindow; });
    WindowRegistry::setFactory(WindowKey::CopyFiles, [] {
        auto* dialog = new CopyFilesDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    });

    // The dialogs and hint windows start afresh at every showing, owned by the window
    // whose menu opened them.
    const auto dialog = [](QDialog* created) {
        // Qt deletes the dialog when it closes, or earlier if its parent goes. The parent is the
        // window active when the factory runs; with none active the dialog has no parent.
        created->setAttribute(Qt::WA_DeleteOnClose);
        return created;
    };
    WindowRegistry::setFactory(WindowKey::Options, [this, dialog] {
        return dialog(
            new OptionsDialog(m_engine, m_cover.systemFacts(), QApplication::activeWindow()));
    });
    WindowRegistry::setFactory(WindowKey::About, [this, dialog] {
        auto* about =
            new AboutDialog(m_cover.updateCheck().newestVersion(), QApplication::activeWindow());
        // Closing the about box runs the update check once more.
        QObject::connect(about, &QDialog::finished, &m_cover, &CoverWindow::scheduleUpdateCheck);
        return dialog(about);
    });
    WindowRegistry::setFactory(WindowKey::Usage, [dialog] {
        return dialog(new UsageDialog(QApplication::activeWindow()));
    });
    WindowRegistry::setFactory(WindowKey::ComponentHint, [this, dialog] {
        return dialog(new ComponentHintDialog(m_cover.systemFacts().osDescription,
                                              QApplication::activeWindow()));
    });
    WindowRegistry::setFactory(WindowKey::PermissionHint, [this, dialog] {
        return dialog(new PermissionHintDialog(m_cover.systemFacts().osDescription,
                                               QApplication::activeWindow()));
    });
}
