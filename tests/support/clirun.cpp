/*
 * Both public functions go through run(), which starts the program, polls it until it ends or time
 * runs out, and then reads its output. An empty interruptWhen means that no signal is ever sent.
 */
#include "support/clirun.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

namespace {

CliRun run(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment,
           const std::function<bool()>& interruptWhen, int signalNumber = SIGINT)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZIYUAN_BINARY_DIR "/src/ziyuan-cli"), arguments);
    CliRun result;
    QElapsedTimer waited;
    waited.start();
    // Without a condition the run counts as already interrupted, which skips the polling below.
    bool interrupted = !interruptWhen;
    bool finished = false;
    while (!finished && waited.elapsed() < timeoutMs) {
        // Waits in 20 ms slices while the condition must still be asked, then for all the time
        // left: with a limit of 5000 and a signal at 1200, up to 3800 ms more.
        finished = process.waitForFinished(interrupted ? int(timeoutMs - waited.elapsed()) : 20);
        if (!finished && !interrupted && interruptWhen()) {
            ::kill(pid_t(process.processId()), signalNumber);
            interrupted = true;
        }
    }
    // On a timeout the result keeps its defaults: exit code -1 and no output.
    if (!finished) {
        process.kill();
        process.waitForFinished(3000);
        return result;
    }
    // A program ended by a signal has no exit code of its own, so it reports -1 too.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

CliRun runCli(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& environment)
{
    return run(arguments, timeoutMs, environment, {});
}

CliRun runCliInterrupted(const QStringList& arguments, int timeoutMs,
                         const std::function<bool()>& interruptWhen,
                         const QProcessEnvironment& environment, int signalNumber)
{
    return run(arguments, timeoutMs, environment, interruptWhen, signalNumber);
}
