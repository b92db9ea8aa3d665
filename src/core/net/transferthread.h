#pragma once

class QThread;

// The one thread on which downloads read their connections and write their files, so that
// a fast sender or a slow disk never holds up the message loop of the windows. It starts on
// first use and ends with the application (objects still on it are deleted then).
namespace TransferThread {
QThread* thread();
} // namespace TransferThread
