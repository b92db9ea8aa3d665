#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs the built command-line companion and collects what it printed.
struct CliRun
{
    int exitCode = -1; // -1 when it did not finish in time
    QString out;
    QString err;
};

CliRun runCli(const QStringList& arguments, int timeoutMs,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
