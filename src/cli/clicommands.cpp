#include "cli/clicommands.h"

#include "cli/cachecommand.h"
#include "cli/downloadcommand.h"
#include "cli/parsepagecommand.h"
#include "cli/stripheaderscommand.h"
#include "core/files/filetypedetection.h"
#include "core/base/appconfig.h"

#include <QTextStream>

namespace {
QString usageText()
{
    return QStringLiteral("用法: ziyuan-cli <命令> [参数...]\n"
                          "\n"
                          "命令:\n") +
           ParsePageCommand::usageLine() + DownloadCommand::usage() +
           StripHeadersCommand::usageLine() + CacheCommand::usageLines() +
           QStringLiteral("  detect-type 文件...  按文件头判断文件类型（每行：路径、制表符、类型）\n"
                          "\n"
                          "选项:\n"
                          "  --help       显示本帮助\n"
                          "  --version    显示版本\n");
}
} // namespace

namespace CliCommands {

int run(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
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
    if (command == QLatin1String("detect-type")) {
        for (const QString& path : args.mid(1))
            out << path << '\t' << FileTypeDetection::detectFileType(path) << '\n';
        return 0;
    }
    err << "未知命令: " << command << '\n' << usageText();
    return 2;
}

} // namespace CliCommands
