// Opens every window and dialog of the program once, the way a user reaches it, and saves a
// picture of each into a folder. Run under an X server (scripts/screenshots.sh uses xvfb-run).
//
// Usage: screenshot-driver OUTPUT_FOLDER
#include "app/programwindows.h"
#include "core/base/messageloop.h"
#include "core/base/runtimesetup.h"
#include "core/base/settingscatalogue.h"
#include "gui/dialogs/savefolderdialog.h"
#include "gui/platform/guisetup.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/windowregistry.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

// One picture to take, described by steps that take() runs. window is asked again and again, also
// before anything has opened, so it must be able to return null. The default close suits ordinary
// windows; shots with an empty close leave their window open because later shots start from it.
struct Shot
{
    QString file;                     // picture name without ".png"
    std::function<void()> open;       // what the user does (may block in a dialog)
    std::function<QWidget*()> window; // the window to picture once it shows
    std::function<void(QWidget*)> close = [](QWidget* window) { window->close(); };
};

QWidget* registered(WindowKey key)
{
    return WindowRegistry::find(key);
}

// Null while no modal dialog is open, which take() reads as not shown yet.
QWidget* modalDialog()
{
    return QApplication::activeModalWidget();
}

QAction* actionOf(QWidget* window, const char* name)
{
    return window ? window->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// A missing window and a missing action end alike: nothing opens, the message names the action,
// and take() later reports the shot as not shown.
void trigger(WindowKey key, const char* actionName)
{
    if (QAction* action = actionOf(registered(key), actionName))
        action->trigger();
    else
        std::fprintf(stderr, "screenshot-driver: no action %s\n", actionName);
}

bool savePicture(QWidget* window, const QString& path)
{
    // The picture is cut out of the screen, so a window in front would be in it.
    window->raise();
    QScreen* screen = window->screen();
    const QRect frame = window->frameGeometry();
    // Window 0 stands for the whole screen. The frame's rectangle brings in the title bar and
    // borders, which rendering the widget alone would leave out. The result is false if the file
    // could not be written.
    return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(path);
}

// Waits (bounded) for the window to show, lets it paint and saves it, then shrinks it to its
// minimum size and saves it again ("-min"), gives it back its size and closes it; the
// opening step runs meanwhile and may block in its own dialog loop.
bool take(const Shot& shot, const QString& folder)
{
    // Turns true only when both pictures are written, and is what the wait below looks at.
    bool saved = false;
    bool scheduled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = shot.window();
        // The poll goes on ticking every 50 ms, so scheduled keeps it from starting the sequence a
        // second time.
        if (scheduled || !window || !window->isVisible())
            return;
        scheduled = true;
        // The window may be deleted during the delays; the QPointer then turns null and the step
        // is left out.
        QPointer<QWidget> target(window);
        QTimer::singleShot(1500, [&, target] {
            if (!target)
                return;
            const QString base = folder + QLatin1Char('/') + shot.file;
            const bool whole = savePicture(target, base + QStringLiteral(".png"));
            const Qt::WindowStates state = target->windowState();
            const QSize size = target->size();
            // A maximised window has to return to its normal state before a new size can take
            // effect.
            target->setWindowState(Qt::WindowNoState);
            // Takes the larger value in each direction: a minimum of 0 by 0 with a hint of 300 by
            // 200 gives 300 by 200.
            target->resize(target->minimumSize().expandedTo(target->minimumSizeHint()));
            QTimer::singleShot(800, [&, target, base, whole, state, size] {
                if (!target)
                    return;
                // savePicture stands before whole, so the small picture is attempted even if the
                // large one failed.
                saved = savePicture(target, base + QStringLiteral("-min.png")) && whole;
                target->resize(size);
                target->setWindowState(state);
                shot.close(target);
            });
        });
    });
    // Must start before open(), which may block in a dialog until close ends it. The dialog's own
    // event loop then runs this timer and the delayed steps.
    poll.start(50);
    shot.open();
    // After an open() that blocked, the pictures are normally done by now. Otherwise the steps
    // need about 2.4 seconds, 50 + 1500 + 800 ms, well within the limit of 30.
    MessageLoop::waitFor([&] { return saved; }, 30000);
    poll.stop();
    // Gives the closed window time to go before the next shot looks for its own.
    MessageLoop::pause(300);
    if (!saved)
        std::fprintf(stderr, "screenshot-driver: %s did not show\n", qPrintable(shot.file));
    return saved;
}

// Cancels a dialog, so that an open() waiting in it returns without accepting anything.
void rejectDialog(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot-driver OUTPUT_FOLDER\n");
        return 2;
    }
    TestEnvironment environment; // a scratch home: the pictures show a first start
    GuiSetup::beforeApplication();
    QApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    GuiSetup::afterApplication();
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);

    FakeSiteProcess site;
    if (!site.start()) {
        std::fprintf(stderr, "screenshot-driver: the stand-in site did not start\n");
        return 1;
    }
    site.useAsSite();

    ProgramWindows program;
    program.start();

    // The order matters. The cover is there from program.start(), its button opens the search
    // window, and most later shots are reached from that. The download window opens in shot 10 and
    // stays for shots 11 to 13.
    const QList<Shot> shots{
        {QStringLiteral("01-cover"), [] {}, [&] { return static_cast<QWidget*>(&program.cover()); },
         [](QWidget*) {}},
        {QStringLiteral("02-search"),
         [&] { program.cover().findChild<QPushButton*>(QStringLiteral("searchButton"))->click(); },
         [] { return registered(WindowKey::Search); }, [](QWidget*) {}},
        {QStringLiteral("03-options"), [] { trigger(WindowKey::Search, "optionsAction"); },
         modalDialog, rejectDialog},
        {QStringLiteral("04-about"), [] { trigger(WindowKey::Search, "aboutAction"); },
         [] { return registered(WindowKey::About); }},
        {QStringLiteral("05-usage"), [] { trigger(WindowKey::Search, "usageAction"); },
         [] { return registered(WindowKey::Usage); }},
        {QStringLiteral("06-permission-hint"),
         [] { trigger(WindowKey::Search, "permissionHintAction"); },
         [] { return registered(WindowKey::PermissionHint); }},
        {QStringLiteral("07-component-hint"),
         [] { trigger(WindowKey::Search, "componentHintAction"); },
         [] { return registered(WindowKey::ComponentHint); }},
        {QStringLiteral("08-cache-viewer"), [] { trigger(WindowKey::Search, "viewCacheAction"); },
         [] { return registered(WindowKey::CacheViewer); }},
        {QStringLiteral("09-copy-files"), [] { WindowRegistry::open(WindowKey::CopyFiles, true); },
         [] { return registered(WindowKey::CopyFiles); }, rejectDialog},
        {QStringLiteral("09a-message-box"),
         [] {
             if (QWidget* window = registered(WindowKey::Search))
                 window->findChild<QPushButton*>(QStringLiteral("analyseButton"))->click();
         },
         modalDialog, rejectDialog},
        {QStringLiteral("09b-open-file-dialog"),
         [] { trigger(WindowKey::Search, "openPageFileAction"); }, modalDialog, rejectDialog},
        {QStringLiteral("10-download"),
         [] { trigger(WindowKey::Search, "openDownloadWindowAction"); },
         [] { return registered(WindowKey::Download); }, [](QWidget*) {}},
        {QStringLiteral("11-save-folder"),
         [] {
             // The choice is dropped because the dialog is always rejected; only its look is
             // wanted.
             SaveFolderDialog::choose(registered(WindowKey::Download),
                                      {QDir::homePath() + QStringLiteral("/12345/"), false});
         },
         modalDialog, rejectDialog},
        {QStringLiteral("12-url-replace"), [] { trigger(WindowKey::Download, "urlReplaceAction"); },
         modalDialog, rejectDialog},
        {QStringLiteral("13-download-login"),
         [] {
             // Pictures the download window again, as it looks after the click. It is already
             // visible, so only the delay in take() gives the change time to appear.
             if (QWidget* window = registered(WindowKey::Download))
                 window->findChild<QPushButton*>(QStringLiteral("webLoginButton"))->click();
         },
         [] { return registered(WindowKey::Download); }, [](QWidget*) {}},
        {QStringLiteral("14-word-tool"), [] { trigger(WindowKey::Search, "openWordToolAction"); },
         [] { return registered(WindowKey::WordTool); }},
    };
    int missing = 0;
    for (const Shot& shot : shots) {
        // A failed shot does not end the run; the others are still taken and the exit code becomes
        // 1.
        if (!take(shot, folder))
            ++missing;
    }
    // Counts shots, not files, as each shot saves a normal and a "-min" picture.
    std::printf("%lld pictures in %s\n", static_cast<long long>(shots.size() - missing),
                qPrintable(folder));
    return missing == 0 ? 0 : 1;
}
