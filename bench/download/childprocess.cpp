/*
 * Runs a program as a child process with its output in files, and records its wall time, exit code
 * and peak memory. start() prepares everything, forks and executes; isRunning() reaps a child that
 * has ended and fills in the outcome; wait() loops over isRunning() until a deadline, and stop()
 * sends a signal and then relies on wait(). They share m_pid, which is positive only while a child
 * is still to be reaped. One object follows one child at a time, so the earlier child must be
 * reaped before start() is called again.
 */
#include "download/childprocess.h"

#include <QFile>
#include <QFileInfo>

#include <QDir>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> toStrings(const QStringList& list)
{
    std::vector<std::string> strings;
    strings.reserve(size_t(list.size()));
    for (const QString& item : list)
        strings.push_back(item.toStdString());
    return strings;
}

// The pointers lead into the given strings, so that vector must stay alive and unchanged while
// they are in use. The closing null pointer is how exec finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& item : strings)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Sleeps until the child can be reaped or the time is up, so the end is seen at once
// without polling; kernels without pidfd get a short sleep instead.
void waitForEnd(pid_t pid, int timeoutMs)
{
    // The child has not been reaped yet, so its process id cannot have passed to another process.
    // The descriptor becomes readable when the child ends.
    const int descriptor = int(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        usleep(1000);
        return;
    }
    pollfd entry{descriptor, POLLIN, 0};
    while (poll(&entry, 1, timeoutMs) < 0 && errno == EINTR) {
    }
    close(descriptor);
}

} // namespace

double monotonicSeconds()
{
    // This clock does not jump when the system time is set, so differences between two readings
    // stay valid as durations.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QStringList benchEnvironment(const QString& home)
{
    static const QStringList dropped = {
        QStringLiteral("http_proxy"),    QStringLiteral("https_proxy"),
        QStringLiteral("all_proxy"),     QStringLiteral("no_proxy"),
        QStringLiteral("HTTP_PROXY"),    QStringLiteral("HTTPS_PROXY"),
        QStringLiteral("ALL_PROXY"),     QStringLiteral("NO_PROXY"),
        QStringLiteral("HOME"),          QStringLiteral("XDG_CONFIG_HOME"),
        QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CACHE_HOME")};
    QStringList environment;
    for (char** entry = environ; *entry; ++entry) {
        const QString line = QString::fromLocal8Bit(*entry);
        // Compares only the name before the first "=", so "HOME=/root" is dropped as HOME.
        // Removing the old HOME and XDG entries also avoids duplicates of those appended below.
        if (!dropped.contains(line.section(QLatin1Char('='), 0, 0)))
            environment << line;
    }
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(home + QStringLiteral("/.cache"));
    environment << QStringLiteral("HOME=") + home
                << QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config")
                << QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share")
                << QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache");
    return environment;
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0)
        stop(SIGTERM, 5);
}

bool ChildProcess::start(const Command& command)
{
    if (command.arguments.isEmpty())
        return false;
    // A forked child starts with the resident size of this (large) process, and the kernel
    // keeps that as its peak across exec. GNU time, itself small, forks the command and
    // reports the command's own peak.
    QStringList wrapped = command.arguments;
    // Cleared on each start, so isRunning() does not read the memory figure of an earlier command.
    // An empty path means that the value from wait4 stands.
    m_rssPath.clear();
    if (command.peakMemory && QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable() &&
        !command.outputPath.isEmpty()) {
        m_rssPath = command.outputPath + QStringLiteral(".rss");
        QFile::remove(m_rssPath);
        // For example, "curl -s" becomes "/usr/bin/time -f %M -o FILE curl -s", where %M is the
        // peak resident size in kB.
        wrapped = QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"),
                              QStringLiteral("%M"), QStringLiteral("-o"), m_rssPath} +
                  wrapped;
    }
    // Everything the child needs is prepared before fork: after it only calls that are safe
    // in a forked child of a threaded process are made.
    std::vector<std::string> arguments = toStrings(wrapped);
    std::vector<std::string> environment = toStrings(command.environment);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    const std::string output = command.outputPath.toStdString();
    const std::string errors = command.errorPath.toStdString();
    // Taken before fork so the child can compare it with its own parent.
    const pid_t parent = getpid();

    m_outcome = {};
    // Read before fork, so the measured time includes creating the process and loading the
    // program.
    m_startSeconds = monotonicSeconds();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // A benchmark that dies takes its servers with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would come. The child then
        // has another parent and leaves by itself.
        if (getppid() != parent)
            _exit(126);
        // The close-on-exec flag removes these descriptors when the program is loaded, while the
        // copies made by dup2 on 0, 1 and 2 do not inherit it and stay open.
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only if execvpe fails. The parent has already noted the child as started, so
        // this shows up as exit code 127. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    m_pid = pid;
    m_outcome.started = true;
    return true;
}

bool ChildProcess::isRunning()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    rusage usage{};
    const pid_t ended = wait4(m_pid, &status, WNOHANG, &usage);
    // With WNOHANG, 0 means that the child is still running; nothing is recorded until it ends.
    if (ended == 0)
        return true;
    m_outcome.seconds = monotonicSeconds() - m_startSeconds;
    m_outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_outcome.peakRssKb = usage.ru_maxrss;
    QFile rss(m_rssPath);
    if (!m_rssPath.isEmpty() && rss.open(QIODevice::ReadOnly)) {
        // The last line holds the figure (earlier ones say why the command ended).
        const QList<QByteArray> lines = rss.readAll().trimmed().split('\n');
        bool ok = false;
        // After a failing command the file may hold a message line and then "10432"; only the last
        // line is parsed. If it is no number, the figure from wait4 stays.
        const qint64 kb = lines.last().trimmed().toLongLong(&ok);
        if (ok)
            m_outcome.peakRssKb = kb;
    }
    // Forgets the reaped child, as the system may give its process id to another process.
    m_pid = -1;
    return false;
}

RunOutcome ChildProcess::wait(double timeoutSeconds)
{
    // With no child left to wait for, this returns the outcome already recorded.
    if (m_pid <= 0)
        return m_outcome;
    const double deadline = monotonicSeconds() + timeoutSeconds;
    while (isRunning()) {
        const double left = deadline - monotonicSeconds();
        if (left <= 0) {
            m_outcome.timedOut = true;
            // SIGKILL cannot be caught, so the blocking waitpid gets its end. This path does not
            // go through isRunning(), so time, exit code and memory keep their defaults of 0, -1
            // and 0.
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return m_outcome;
        }
        // The conversion cuts fractions, so 0.0004 s would become 0 ms and the loop would spin;
        // adding 1 makes it 1 ms.
        waitForEnd(m_pid, int(left * 1000) + 1);
    }
    return m_outcome;
}

void ChildProcess::stop(int signal, double graceSeconds)
{
    // Also reaps a child that has already ended, so no signal goes to an old process id.
    if (!isRunning())
        return;
    kill(m_pid, signal);
    wait(graceSeconds);
}

RunOutcome ChildProcess::run(const Command& command, double timeoutSeconds)
{
    ChildProcess child;
    if (!child.start(command))
        return {};
    return child.wait(timeoutSeconds);
}
