#pragma once

#include <QFileDevice>

namespace FilePermissions {

// The permissions a file created by the program gets under the process's umask (read and
// write for everyone, less what the umask takes away). Files that are first written
// under a private temporary name are given these before they take their real name.
QFileDevice::Permissions forNewFile();

} // namespace FilePermissions
