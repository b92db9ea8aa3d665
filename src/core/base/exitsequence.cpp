#include "core/base/exitsequence.h"

#include <QCoreApplication>
#include <vector>

namespace {
std::vector<std::function<void()>>& cleanupSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

std::function<void()>& terminator()
{
    // exit(), not quit(): quit() would offer every window a close first.
    static std::function<void()> end = [] { QCoreApplication::exit(0); };
    return end;
}
} // namespace

namespace ExitSequence {

void run()
{
    for (const auto& step : cleanupSteps())
        step();
    terminator()();
}

void addCleanupStep(std::function<void()> step)
{
    cleanupSteps().push_back(std::move(step));
}

void setTerminator(std::function<void()> end)
{
    terminator() = std::move(end);
}

} // namespace ExitSequence
