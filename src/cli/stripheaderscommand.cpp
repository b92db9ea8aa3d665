/*
 * Runs the header and footer removal over a batch of files, one after the other. The whole
 * argument list is checked before the first file is touched, so a bad option changes nothing. A
 * file that fails is counted and the batch goes on. Results go to standard output, progress and
 * the summary to standard error.
 */
#include "cli/stripheaderscommand.h"

#include "componentfactory.h"
#include "core/word/headerremoval.h"

#include <QTextStream>

namespace StripHeadersCommand {

QString usageLine()
{
    return QStringLiteral(
        "  strip-headers 文件...  "
        "删除DOC/DOCX文件的页眉页脚（每行：路径、制表符、结果[、制表符、原因]）\n");
}

int run(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList files;
    bool endOfOptions = false;
    for (const QString& arg : arguments) {
        // Arguments are judged in order: an unknown option before "--help" ends the command with
        // status 2 first.
        if (!endOfOptions && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            out << "用法:\n" << usageLine();
            return 0;
        }
        if (!endOfOptions && arg == QLatin1String("--")) {
            // From here on a name such as "-a.doc" is taken as a file. A lone "-" counts as a file
            // even without this, through the size test below.
            endOfOptions = true;
        } else if (!endOfOptions && arg.startsWith(QLatin1String("-")) && arg.size() > 1) {
            err << "strip-headers: 无法识别的参数: " << arg << '\n' << "用法:\n" << usageLine();
            return 2;
        } else {
            files << arg;
        }
    }
    if (files.isEmpty()) {
        err << "strip-headers: 需要至少一个文件\n"
            << "用法:\n"
            << usageLine();
        return 2;
    }

    // One instance held for the batch: .doc files then share one office process.
    const auto keeper =
        ComponentFactory::create(QString::fromLatin1(ComponentFactory::kDeleteHeaderId));
    bool allOk = true;
    int failed = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files.size() > 1) {
            err << QStringLiteral("[%1/%2] ").arg(i + 1).arg(files.size()) << files[i] << '\n';
            err.flush();
        }
        const HeaderRemoval::FileResult result = HeaderRemoval::removeFromFile(files[i]);
        const bool ok = result.succeeded();
        allOk = allOk && ok;
        failed += ok ? 0 : 1;
        out << files[i] << '\t' << (ok ? QStringLiteral("删除成功") : QStringLiteral("删除失败"));
        if (!ok && !result.reason.isEmpty())
            out << '\t' << result.reason;
        out << '\n';
        // Flushed for each file, so that a reader of a pipe sees the result before the next file
        // starts.
        out.flush();
    }
    if (files.size() > 1) {
        // With 3 files and 1 failure this reports 2 succeeded and 1 failed.
        err << QStringLiteral("完成：成功%1个，失败%2个\n").arg(files.size() - failed).arg(failed);
        err.flush();
    }
    return allOk ? 0 : 1;
}

} // namespace StripHeadersCommand
