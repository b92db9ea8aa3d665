#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

// A program started from an argument list (never a shell line) with a given environment,
// its output going to files; the benchmarks time it and read its peak memory from wait4.
struct Command
{
    QStringList arguments; // program first
    QStringList environment;
    QString outputPath = QStringLiteral("/dev/null");
    QString errorPath = QStringLiteral("/dev/null");
    // Measured through GNU time, which stands between this process and the command: only for
    // commands that end on their own, never for a server that is stopped by a signal.
    bool peakMemory = false;
};

struct RunOutcome
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // -1 when it ended by a signal
    double seconds = 0;
    qint64 peakRssKb = 0;
};

class ChildProcess
{
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool start(const Command& command);
    bool isRunning();
    // Waits for the end; after timeoutSeconds the child is killed and reported as timed out.
    RunOutcome wait(double timeoutSeconds);
    // Ends a server: the signal, a grace period, then SIGKILL.
    void stop(int signal, double graceSeconds);

    // Starts, waits and reports in one step.
    static RunOutcome run(const Command& command, double timeoutSeconds);

private:
    pid_t m_pid = -1;
    QString m_rssPath; // where GNU time writes the command's peak resident size
    double m_startSeconds = 0;
    RunOutcome m_outcome;
};

// The environment children get: this process's, without proxy variables, with HOME and the
// XDG folders in the given folder so no user configuration (settings, curlrc, aria2.conf)
// changes what is measured.
QStringList benchEnvironment(const QString& home);

double monotonicSeconds();
