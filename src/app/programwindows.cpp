#include "app/programwindows.h"

#include "gui/cache/cacheviewerwindow.h"
#include "gui/dialogs/copyfilesdialog.h"
#include "gui/download/downloadwindow.h"
#include "gui/download/urlreplacedialog.h"
#include "gui/platform/webprofile.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"
#include "gui/word/wordtoolwindow.h"

#include <QApplication>

ProgramWindows::ProgramWindows()
{
    // The browser profile holds the stored login; transfers need it from the start.
    WebProfile::shared();
    registerWindows();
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
}
