#pragma once

#include <functional>

// Long loops on the one user-interface thread let pending events through here.
namespace MessageLoop {

// Processes pending events, waiting at most maxWaitMs for one to arrive (never a hot spin).
void turn(int maxWaitMs = 10);

// Ends the innermost turn() that is waiting, so a wait ends as soon as what it waits for
// has arrived (network data, a finished reply) instead of at its time limit.
void wake();

// Turns the loop until done() is true or timeoutMs of the clock service have passed.
// Returns done()'s last answer.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

// Turns the loop for the given time (a responsive sleep).
void pause(int ms);

} // namespace MessageLoop
