#pragma once

#include <QString>

// Operating-system queries used at start-up.
namespace OsInfo {

// "64" when the machine's CPU architecture is 64-bit, else "32".
QString Is64BitOS();
// True when this process is a 32-bit build running on a 64-bit machine.
bool IsWow64Process();
// Readable version text: "<name> 版本:<release> (内部版本:<kernel>)".
QString GetOSVersionText();

} // namespace OsInfo
