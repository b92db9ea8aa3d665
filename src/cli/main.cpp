#include "cli/clicommands.h"
#include "core/base/appconfig.h"
#include "core/base/runtimesetup.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    return CliCommands::run(app.arguments());
}
