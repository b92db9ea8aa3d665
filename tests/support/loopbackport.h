#pragma once

#include <QtGlobal>

// Ports on 127.0.0.1 for the real servers the tests start.
namespace LoopbackPort {

// A port nothing listened on a moment ago.
quint16 free();
// Waits until something takes connections on the port; false when the time ran out.
bool waitUntilAccepting(quint16 port, int timeoutMs);

} // namespace LoopbackPort
