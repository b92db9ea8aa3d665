#include "core/base/runtimesetup.h"
#include "core/download/downloadengine.h"
#include "core/net/updatecheck.h"
#include "gui/cache/cacheviewerwindow.h"
#include "gui/cover/coverwindow.h"
#include "gui/dialogs/aboutdialog.h"
#include "gui/dialogs/componenthintdialog.h"
#include "gui/dialogs/copyfilesdialog.h"
#include "gui/dialogs/optionsdialog.h"
#include "gui/dialogs/permissionhintdialog.h"
#include "gui/dialogs/usagedialog.h"
#include "gui/download/downloadwindow.h"
#include "gui/platform/guisetup.h"
#include "gui/platform/webprofile.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"
#include "gui/word/wordtoolwindow.h"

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
    // The cover reads the machine's facts when it loads, before any work window opens.
    CoverWindow cover;
    WindowRegistry::setFactory(WindowKey::Search, [&engine, &cover] {
        auto* window = new SearchWindow(engine, cover.systemFacts());
        window->load();
        return window;
    });
    WindowRegistry::setFactory(WindowKey::Download,
                               [&engine] { return new DownloadWindow(engine); });
    WindowRegistry::setFactory(WindowKey::WordTool, [] { return new WordToolWindow; });
    QObject::connect(&engine, &DownloadEngine::showRequested, &app, [](bool restore) {
        auto* window =
            qobject_cast<DownloadWindow*>(WindowRegistry::getOrCreate(WindowKey::Download));
        if (window)
            window->showFromHandOff(restore);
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
        created->setAttribute(Qt::WA_DeleteOnClose);
        return created;
    };
    WindowRegistry::setFactory(WindowKey::Options, [&engine, &cover, dialog] {
        return dialog(new OptionsDialog(engine, cover.systemFacts(), QApplication::activeWindow()));
    });
    WindowRegistry::setFactory(WindowKey::About, [&cover, dialog] {
        auto* about =
            new AboutDialog(cover.updateCheck().newestVersion(), QApplication::activeWindow());
        // Closing the about box runs the update check once more.
        QObject::connect(about, &QDialog::finished, &cover, &CoverWindow::scheduleUpdateCheck);
        return dialog(about);
    });
    WindowRegistry::setFactory(WindowKey::Usage, [dialog] {
        return dialog(new UsageDialog(QApplication::activeWindow()));
    });
    WindowRegistry::setFactory(WindowKey::ComponentHint, [&cover, dialog] {
        return dialog(new ComponentHintDialog(cover.systemFacts().osDescription,
                                              QApplication::activeWindow()));
    });
    WindowRegistry::setFactory(WindowKey::PermissionHint, [&cover, dialog] {
        return dialog(new PermissionHintDialog(cover.systemFacts().osDescription,
                                               QApplication::activeWindow()));
    });

    cover.load();
    return app.exec();
}
