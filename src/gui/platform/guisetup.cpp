#include "gui/platform/guisetup.h"

#include "core/base/prompter.h"
#include "gui/platform/desktoplauncher.h"
#include "gui/platform/qtprompter.h"
#include "gui/platform/windowplacement.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <unistd.h>

// Resources compiled into a static library must be registered by hand.
static void initProgramResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace GuiSetup {

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/ziyuan-zhushou-%1.png").arg(size), QSize(size, size));
    return icon;
}

void beforeApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        // Chromium refuses its sandbox as root; only then is it turned off.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("澄岚资源助手: running as root, browser sandbox turned off\n", stderr);
    }
}

void afterApplication()
{
    initProgramResources();
    // Every window without an icon of its own shows the program's icon.
    QApplication::setWindowIcon(programIcon());
    // The program speaks Chinese whatever the desktop's language: standard buttons, file
    // dialogs and the context menus of text boxes ("确定", "取消", "是", "否", "复制") come
    // from Qt's own Chinese translation, the browser's context menu from its engine's.
    // Dates, month names and file sizes in the file dialogs follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QTranslator standardTexts;
    static QTranslator browserTexts;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (standardTexts.load(QStringLiteral("qtbase_zh_CN"), folder))
        QCoreApplication::installTranslator(&standardTexts);
    if (browserTexts.load(QStringLiteral("qtwebengine_zh_CN"), folder))
        QCoreApplication::installTranslator(&browserTexts);
    UiHelpers::keepWindowsOnScreen();
    static QtPrompter dialogs;
    Prompter::setInstance(&dialogs);
    DesktopLauncher::install();
}

} // namespace GuiSetup
