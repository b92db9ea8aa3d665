#include "dialogs/fSeleFileSavePath.h"
#include "download/fFileDownload.h"
#include "gui/word/wordtoolwindow.h"
#include "harvest/fWebSearch.h"
#include "platform/appconfig.h"
#include "platform/forms.h"
#include "platform/runtimesetup.h"
#include "shell/fcover.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    RuntimeSetup::beforeApplication();
    QApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("ziyuan-zhushou"));

    Forms::setFactory(QStringLiteral("fWebSearch"), [] {
        auto* window = new fWebSearch;
        window->load();
        return window;
    });
    Forms::setFactory(QStringLiteral("fFileDownload"), [] { return new fFileDownload; });
    Forms::setFactory(QStringLiteral("FilesDeal"), [] { return new WordToolWindow; });
    Forms::setFactory(QStringLiteral("fSeleFileSavePath"),
                      [] { return fSeleFileSavePath::create(); });

    fCover cover;
    cover.load();
    return app.exec();
}
