#include "dialogs/fSeleFileSavePath.h"
#include "download/fFileDownload.h"
#include "gui/cache/cacheviewerwindow.h"
#include "gui/dialogs/copyfilesdialog.h"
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
    Forms::setFactory(QStringLiteral("fSeleFileSavePath"),
                      [] { return fSeleFileSavePath::create(); });
    Forms::setFactory(QStringLiteral("fIEcache"), [] { return new CacheViewerWindow; });
    Forms::setFactory(QStringLiteral("Form_Copy_Move"), [] {
        auto* dialog = new CopyFilesDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    });

    fCover cover;
    cover.load();
    return app.exec();
}
