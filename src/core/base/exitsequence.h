#pragma once

#include <functional>

// The end of the program: the browser cache is cleared silently, then the process ends at
// once; windows still loaded are discarded without their own unload handling.
namespace ExitSequence {

void run();

// Steps other parts add before the end (the cache clearing); run in order.
void addCleanupStep(std::function<void()> step);
// Replaces "end the process" (tests).
void setTerminator(std::function<void()> terminator);

} // namespace ExitSequence
