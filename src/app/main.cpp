#include "app/programwindows.h"
#include "core/base/runtimesetup.h"
#include "gui/platform/guisetup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    GuiSetup::beforeApplication();
    QApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    GuiSetup::afterApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("ziyuan-zhushou"));

    ProgramWindows program;
    program.start();
    return app.exec();
}
