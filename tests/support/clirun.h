#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// Runs the built command-line companion and collects what it printed.
struct CliRun
{
    int exitCode = -1; // -1 when it did not finish in time
    QString out;
    QString err;
};

CliRun runCli(const QStringList& arguments, int timeoutMs,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The same, sending the command line a signal (SIGINT: Ctrl-C; SIGKILL: a killed program)
// once interruptWhen() turns true; it is asked every few milliseconds while the command runs.
CliRun
runCliInterrupted(const QStringList& arguments, int timeoutMs,
                  const std::function<bool()>& interruptWhen,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  int signalNumber = 2 /* SIGINT */);
