/*
 * Runs the result page parser on a saved page, outside any window. Arguments are checked first,
 * then the file is decoded and parsed into a local list, and the rows of that list are printed.
 * Results go to standard output and messages to standard error, so the rows can be piped.
 */
#include "cli/parsepagecommand.h"

#include "core/harvest/harvestlist.h"
#include "core/harvest/resultpageparser.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextStream>

namespace ParsePageCommand {

namespace {

// Saved pages come in the encoding their markup declares; UTF-8 when it declares none.
QString decodePage(const QByteArray& bytes)
{
    // The decoder is invalid when the page names an encoding that Qt cannot convert; such a page
    // is read as UTF-8 too.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

} // namespace

QString usageLine()
{
    return QStringLiteral(
        "  parse-page 文件 --url 网址 [--uid 网站ID] [--keep-spaces] [--all-items]\n"
        "               "
        "列出结果页中将加入列表的项（标题、下载地址、网页地址），最后一行为尝试次数\n");
}

int run(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString file;
    QString url;
    ParseOptions options;
    // Help is looked for among all arguments before any is interpreted, so it wins even over a
    // wrong one.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << "用法:\n" << usageLine();
        return 0;
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // An option that lacks its value fails this test and falls through to the last branch,
        // which reports it as unrecognised.
        if (arg == QLatin1String("--url") && i + 1 < arguments.size()) {
            url = arguments[++i];
        } else if (arg == QLatin1String("--uid") && i + 1 < arguments.size()) {
            options.siteUserId = arguments[++i].trimmed();
        } else if (arg == QLatin1String("--keep-spaces")) {
            options.removeSpaces = false;
        } else if (arg == QLatin1String("--all-items")) {
            options.onlyFree = false;
        } else if (!arg.startsWith(QLatin1String("--")) && file.isEmpty()) {
            // Only the first plain argument is the file; a second one ends in the error branch.
            file = arg;
        } else {
            err << "parse-page: 无法识别的参数: " << arg << '\n' << "用法:\n" << usageLine();
            return 2;
        }
    }
    if (file.isEmpty() || url.isEmpty()) {
        err << "parse-page: 需要网页文件和 --url 网址\n"
            << "用法:\n"
            << usageLine();
        return 2;
    }
    // A FIFO or a device would be read until its writer ends, perhaps never.
    const QFileInfo info(file);
    // A missing path passes this test on purpose: open() below then reports it with the system's
    // reason.
    if (info.exists() && !info.isFile()) {
        err << "parse-page: 不是普通文件: " << file << '\n';
        return 2;
    }
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        err << "parse-page: 无法读取文件: " << file << " (" << input.errorString() << ")\n";
        return 2;
    }
    const HtmlDocument document = HtmlDocument::parse(decodePage(input.readAll()), url);
    HarvestList list;
    const ParseResult result = ResultPageParser::ParseResultPage(document, options, list);
    // Tested before anything is printed, so a verification page leaves standard output empty,
    // without even the count.
    if (result.blocked) {
        err << "parse-page: 这是网站的验证页面，未加入任何项\n";
        return 3;
    }
    // Only a warning: the count still follows and the status stays 0.
    if (options.siteUserId.isEmpty())
        err << "parse-page: 未给出 --uid（网站ID），不会加入任何项\n";
    for (const ResourceEntry& entry : list.entries())
        out << entry.title << '\t' << entry.address << '\t' << entry.pageAddress << '\n';
    out << result.attempts << '\n';
    return 0;
}

} // namespace ParsePageCommand
