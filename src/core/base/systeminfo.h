#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The system-information program the about box starts: the one the registry store names
// (value "PATH" of "SOFTWARE\Microsoft\Shared Tools\MSINFO" under the local machine), else
// the first of a few well-known ones found on PATH.
namespace SystemInfo {

inline const QString UnavailableMessage = QStringLiteral("此时系统信息不可用");

struct Tool
{
    QString program; // full path
    QStringList arguments;
};

std::optional<Tool> findTool();
// Starts the tool on its own; without one, or when it cannot be started,
// UnavailableMessage is shown in a plain box.
void startSysInfo();

} // namespace SystemInfo
