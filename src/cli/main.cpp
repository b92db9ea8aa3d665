#include "cli/clicommands.h"
#include "platform/appconfig.h"
#include "platform/runtimesetup.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    return CliCommands::run(app.arguments());
}
