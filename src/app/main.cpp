#include "core/base/runtimesetup.h"
#include "core/base/systemfacts.h"
#include "core/download/downloadengine.h"
#include "gui/cover/coverwindow.h"
#include "gui/download/downloadwindow.h"
#include "gui/platform/guisetup.h"
#include "gui/platform/webprofile.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"

#include <QApplication>

// The composition root: one download engine for the whole run, the windows that bind to
// it, and the rule that shows the download window when harvesting hands rows over.
int main(int argc, char* argv[])
{
    GuiSetup::beforeApplication();
    QApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    GuiSetup::afterApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("ziyuan-zhushou"));
    // The browser profile holds the stored login; transfers need it from the start.
    WebProfile::shared();

    DownloadEngine engine;
    const SystemFacts facts = SystemFacts::read();
    WindowRegistry::setFactory(WindowKey::Search, [&engine, &facts] {
        auto* window = new SearchWindow(engine, facts);
        window->load();
        return window;
    });
    WindowRegistry::setFactory(WindowKey::Download,
                      [&engine] { return new fFileDownload(engine); });
    QObject::connect(&engine, &DownloadEngine::showRequested, &app, [](bool restore) {
        auto* window = 
            qobject_cast<fFileDownload*>(WindowRegistry::getOrCreate(WindowKey::Download));
        if (window)
            window->showFromHandOff(restore);
    });

    fCover cover;
    cover.load();
    return app.exec();
}
