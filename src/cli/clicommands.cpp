/*
 * Picks the subcommand by the first argument and passes it the arguments that follow; its return
 * value becomes the exit status. detect-type is carried out here, the others in their own
 * namespaces. Help that was asked for goes to standard output with status 0, while a missing or
 * unknown command puts the same text on standard error with status 2.
 */
#include "cli/clicommands.h"

#include "cli/cachecommand.h"
#include "cli/downloadcommand.h"
#include "cli/parsepagecommand.h"
#include "cli/stripheaderscommand.h"
#include "core/base/appconfig.h"
#include "core/files/filetypedetection.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
QString detectTypeUsage()
{
    return QStringLiteral(
        "  detect-type 文件...  按文件头判断文件类型（每行：路径、制表符、类型）\n");
}

// Each command supplies its own help lines, so a new command needs an entry here as well as a
// branch in run().
QString usageText()
{
    return QStringLiteral("用法: ziyuan-cli <命令> [参数...]\n"
                          "\n"
                          "命令:\n") +
           ParsePageCommand::usageLine() + DownloadCommand::usage() +
           StripHeadersCommand::usageLine() + CacheCommand::usageLines() + detectTypeUsage() +
           QStringLiteral("\n"
                          "选项:\n"
                          "  --help       显示本帮助\n"
                          "  --version    显示版本\n");
}
// One line per file: path, tab, type (empty when no rule matches). A file that cannot be
// read gets an error line instead, and the exit status 1.
int detectTypes(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // The arguments are sorted out completely before a file is touched, so a bad option after good
    // file names yields no partial output.
    QStringList files;
    bool endOfOptions = false;
    for (const QString& arg : arguments) {
        if (!endOfOptions && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            out << "用法:\n" << detectTypeUsage();
            return 0;
        }
        // Everything after the first "--" is a file name, which lets "detect-type -- -a.bin"
        // examine a file called "-a.bin".
        if (!endOfOptions && arg == QLatin1String("--")) {
            endOfOptions = true;
        } else if (!endOfOptions && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // A lone "-" has size 1 and so passes as a file name.
            err << "detect-type: 无法识别的参数: " << arg << '\n' << "用法:\n" << detectTypeUsage();
            return 2;
        } else {
            files << arg;
        }
    }
    if (files.isEmpty()) {
        err << "detect-type: 需要至少一个文件\n"
            << "用法:\n"
            << detectTypeUsage();
        return 2;
    }
    int status = 0;
    for (const QString& path : std::as_const(files)) {
        QFile file(path);
        // Detection takes the path itself, so opening the file here only proves that it can be
        // read. That keeps an empty type apart from an unreadable file.
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            err << "detect-type: 无法读取文件: " << path << '\n';
            status = 1;
            continue;
        }
        out << path << '\t' << FileTypeDetection::detectFileType(path) << '\n';
    }
    return status;
}

} // namespace

namespace CliCommands {

int run(const QStringList& arguments)
{
    // Nothing is written to these buffered streams before a subcommand runs, so the streams that
    // download and cache open for themselves do not mix with them.
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Drops the program's own name.
    const QStringList args = arguments.mid(1);
    if (args.isEmpty()) {
        err << usageText();
        return 2;
    }
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << usageText();
        return 0;
    }
    if (command == QLatin1String("--version")) {
        out << AppConfig::programTitle() << ' ' << AppConfig::versionText() << '\n';
        return 0;
    }
    if (command == QLatin1String("download"))
        return DownloadCommand::run(args.mid(1));
    if (command == QLatin1String("parse-page"))
        return ParsePageCommand::run(args.mid(1));
    if (command == QLatin1String("strip-headers"))
        return StripHeadersCommand::run(args.mid(1));
    if (command == QLatin1String("cache"))
        return CacheCommand::run(args.mid(1));
    if (command == QLatin1String("detect-type"))
        return detectTypes(args.mid(1), out, err);
    err << "未知命令: " << command << '\n' << usageText();
    return 2;
}

} // namespace CliCommands
