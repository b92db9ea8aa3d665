#include "cli/clicommands.h"
#include "core/base/clock.h"
#include "core/base/runtimesetup.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    RuntimeSetup::afterApplication();
    // Tests of the command line let its time limits (30, 120, 300 s) pass faster.
    bool rateGiven = false;
    const double rate = qEnvironmentVariable("ZIYUAN_CLOCK_RATE").toDouble(&rateGiven);
    static RatedClock ratedClock(rateGiven && rate > 1 ? rate : 1.0);
    if (rateGiven && rate > 1)
        Clock::setInstance(&ratedClock);
    return CliCommands::run(app.arguments());
}
