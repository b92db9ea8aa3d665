/*
 * Prepares the runtime and the GUI around the creation of QApplication, lets one instance claim
 * the profile, then shows the windows and runs the event loop.
 */
#include "app/programwindows.h"
#include "core/base/runtimesetup.h"
#include "core/base/singleinstance.h"
#include "core/base/userpaths.h"
#include "gui/platform/guisetup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    GuiSetup::beforeApplication();
    QApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    GuiSetup::afterApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("ziyuan-zhushou"));

    // One copy per browser profile and settings file: a second start fronts the first.
    SingleInstance instance(SingleInstance::nameFor(UserPaths::webProfileFolder()));
    // A failed claim ends with exit code 0 before any program window is created.
    if (!instance.claim())
        return 0;

    ProgramWindows program;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app,
                     [&program] { program.bringToFront(); });
    program.start();
    return app.exec();
}
