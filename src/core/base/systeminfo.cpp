/*
 * Picks a system-information program and launches it detached: startSysInfo asks findTool, which
 * prefers the program named in the registry store and then walks a fixed list of desktop tools.
 * Finding nothing and failing to launch end in the same message.
 */
#include "core/base/systeminfo.h"

#include "core/base/prompter.h"
#include "core/base/registry.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace SystemInfo {

namespace {
struct KnownTool
{
    const char* name;
    const char* argument; // nullptr: none
};
// Desktop programs that show the machine's hardware and system, in the order tried.
constexpr KnownTool kKnownTools[] = {{"hardinfo2", nullptr},
                                     {"hardinfo", nullptr},
                                     {"kinfocenter", nullptr},
                                     {"gnome-control-center", "info-overview"}};

// A folder can carry the execute bit too, hence the test for a plain file as well.
bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}
} // namespace

std::optional<Tool> findTool()
{
    QString configured;
    // The stored path counts only if it names an executable file; a stale entry falls through to
    // the known tools.
    if (Registry::getKeyValue(Registry::RootKey::LocalMachine,
                              QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                              QStringLiteral("PATH"), configured) &&
        isProgram(configured.trimmed()))
        return Tool{QFileInfo(configured.trimmed()).absoluteFilePath(), {}};
    for (const KnownTool& known : kKnownTools) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(known.name));
        if (path.isEmpty())
            continue;
        Tool tool{path, {}};
        if (known.argument)
            tool.arguments << QString::fromLatin1(known.argument);
        return tool;
    }
    return std::nullopt;
}

void startSysInfo()
{
    const std::optional<Tool> tool = findTool();
    if (!tool || !QProcess::startDetached(tool->program, tool->arguments))
        Prompt::plain(UnavailableMessage);
}

} // namespace SystemInfo
