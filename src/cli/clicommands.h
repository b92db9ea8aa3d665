#pragma once

#include <QStringList>

// The command-line companion: subcommands run the program's logic without a window.
namespace CliCommands {

// arguments as QCoreApplication::arguments() gives them; returns the exit status.
int run(const QStringList& arguments);

} // namespace CliCommands
