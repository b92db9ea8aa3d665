#pragma once

#include <QString>

// Operating-system queries used at start-up and in the about box.
namespace OsInfo {

// "64" when the machine's CPU architecture is 64-bit, else "32".
QString is64BitOS();
// True when this process is a 32-bit build running on a 64-bit machine.
bool isWow64Process();

// "<name> 版本:<release> (内部版本:<kernel release>)", e.g.
// "Debian GNU/Linux 12 (bookworm) 版本:12 (内部版本:6.1.0-18-amd64)". Name and release come
// from the os-release file; without one the text is osName's.
QString osVersionText();
// The same from a given os-release file and kernel release (tests, other roots).
QString osVersionText(const QString& osReleasePath, const QString& kernelRelease);
// "<Kernel> [Version: <kernel release>]", e.g. "Linux [Version: 6.1.0-18-amd64]".
QString osName();

} // namespace OsInfo
