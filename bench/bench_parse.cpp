// Times the harvesting of a large result page against gumbo's bare parse of the same markup:
// "bare" is gumbo_parse + gumbo_destroy_output; "harvest" is the program's whole road from
// markup to rows (document snapshot + result page parsing into a fresh list).
// Usage: bench_parse [repetitions]
#include "core/harvest/harvestlist.h"
#include "core/harvest/resultpageparser.h"
#include "core/html/htmldocument.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <gumbo.h>
#include <vector>

namespace {

// The markup depends on the item count alone, so each run of the benchmark parses the same page.
// Around the items stand a script, a style, a menu and page links, which the parsers have to get
// through as well.
QString buildPage(int items)
{
    QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>搜索结果</title>"
                       "<script>var a = 1;</script><style>.x{color:red}</style></head><body>"
                       "<div class='header'><ul class='nav'>");
    // One arg() call fills both %1 marks, the address and the label.
    for (int i = 0; i < 30; ++i)
        html += QStringLiteral("<li class='nav-item'><a href='/c/%1/'>栏目%1</a></li>").arg(i);
    html += QStringLiteral("</ul></div><div class='main'>");
    for (int i = 0; i < items; ++i) {
        const QString id = QString::number(1000000 + i);
        // Each arg() replaces the lowest mark left, so the order of the calls is the order of %1
        // to %8. Item 7 gets id 1000007, year 2022, lesson 8, 107KB, day 8, 49 views and 21
        // downloads. Every third item, from item 0 on, shows a price of 3 and the others 免费 inside
        // stray white space: 334 and 666 of 1000.
        html +=
            QStringLiteral(
                "<div class='list_h'>"
                "<div class='l'><img src='/img/doc.png' alt='doc'></div>"
                "<div class='r'><h3><a href='/soft%1.html' title='%2年高考数学一轮复习 第%3讲 "
                "函数的概念与性质...' target='_blank'><em>数学</em>一轮复习 第%3讲</a></h3>"
                "<p class='intro'>本资料为%2年高考数学一轮复习讲义，包含知识梳理、典型例题、"
                "方法总结与课后练习，适用于高三学生复习备考使用。内容覆盖函数的定义域、值域、"
                "单调性、奇偶性、周期性及其综合应用，例题均配有详细解析。</p>"
                "<ul class='outline'><li>一、函数的概念与表示方法，映射与函数的关系</li>"
                "<li>二、函数的定义域与值域的求法，常见题型归纳</li>"
                "<li>三、函数的单调性与最值，导数法与定义法的比较</li>"
                "<li>四、函数的奇偶性与周期性，图像的对称变换</li>"
                "<li>五、课后练习与答案解析，历年高考真题精选</li>"
                "<li>六、函数与方程、不等式的综合问题，分类讨论思想的运用</li>"
                "<li>七、抽象函数问题的常见解法，赋值法与构造法</li></ul>"
                "<p class='source'>来源：某重点中学高三数学备课组，经审核后发布；"
                "资料版权归原作者所有，仅供教学参考使用，请勿用于商业用途。如有疑问请联系客服。</p>"
                "<p class='note'>温馨提示：下载前请确认资料的适用年级与教材版本。</p>"
                "<div class='info'><span class='type'>类型：教案</span>"
                "<span class='grade'>年级：高三</span><span class='size'>大小：%4KB</span>"
                "<span class='date'>时间：2024-03-%5</span><span class='hits'>浏览：%6</span>"
                "<span class='down'>下载：%7</span></div>"
                "<div class='price'>%8</div>"
                "<div class='tags'><a href='/t/1'>函数</a> <a href='/t/2'>复习</a> "
                "<a href='/t/3'>高考</a> <a href='/t/4'>讲义</a></div>"
                "<div class='ops'><a href='javascript:void(0)' class='fav'>收藏</a>"
                "<a href='/soft%1.html#comment'>评论</a></div>"
                "<!-- item %1 --></div><div class='clear'></div></div>\n")
                .arg(id)
                .arg(2020 + i % 5)
                .arg(i % 40 + 1)
                .arg(100 + i)
                .arg(i % 28 + 1)
                .arg(i * 7)
                .arg(i * 3)
                .arg(i % 3 == 0 ? QStringLiteral("<b>3</b>&nbsp;储值")
                                : QStringLiteral("\n  <span> 免费 </span>\n"));
    }
    html += QStringLiteral("</div><div class='so_digg'>");
    for (int i = 1; i <= 10; ++i)
        html += QStringLiteral("<a href='/s?kw=a&amp;pn=%1'>%1</a>").arg(i);
    html += QStringLiteral("</div><a class='next' href='/s?kw=a&amp;pn=2'>下一页</a>"
                           "<div class='footer'>版权所有</div></body></html>");
    return html;
}

// CPU time of this thread: on a shared, busy machine wall time mostly measures the wait
// for a core, which says nothing about the code.
double elapsedMs(const std::function<void()>& work)
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s is 1000 ms
    // - 800 ms = 200 ms.
    return double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty. An
// even count gives the upper of the two middle values: with four samples, the third smallest.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Zero, a negative number or a word that is no number becomes 1, so median() and min_element()
    // always have a sample. The default of 15 is odd and has a true middle.
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QByteArray onlyPart = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const QString page = buildPage(1000);
    // Converted once, ahead of the timing, so the bare parse is not charged for it.
    const QByteArray utf8 = page.toUtf8();
    std::printf("page: %.2f MB, 1000 items, %d repetitions (median of thread CPU time)\n",
                double(utf8.size()) / (1024.0 * 1024.0), repetitions);

    ParseOptions options;
    options.siteUserId = QStringLiteral("1");
    options.onlyFree = true;
    options.downloadPrefix = QStringLiteral("http://dl.test/Download.aspx?SoftID=");
    // Set anew by each run of the whole road; the values printed at the end are those of the last
    // one.
    int rows = 0;
    int attempts = 0;

    // Parsed once outside the timing and shared by the extraction runs, which therefore measure
    // the result page parsing without the snapshot.
    const HtmlDocument parsed = HtmlDocument::parse(page, QStringLiteral("http://s.test/s"));
    const std::function<void()> bareParse = [&] {
        GumboOutput* output =
            gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
        // Freeing the tree is part of the measured time, as the destruction of the document and
        // the list is in the other parts.
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    };
    const std::function<void()> snapshot = [&] {
        HtmlDocument::parse(page, QStringLiteral("http://s.test/s"));
    };
    const std::function<void()> extraction = [&] {
        // A fresh list for each run, so that rows of an earlier repetition can't change the work
        // of the next.
        HarvestList list;
        ResultPageParser::ParseResultPage(parsed, options, list);
    };
    const std::function<void()> harvestRoad = [&] {
        const HtmlDocument document = HtmlDocument::parse(page, QStringLiteral("http://s.test/s"));
        HarvestList list;
        attempts = ResultPageParser::ParseResultPage(document, options, list).attempts;
        rows = list.count();
    };
    if (!onlyPart.isEmpty()) { // one part alone, for profiling: bare, snapshot, extraction, road
        // Any name other than the first three runs the whole road; the line printed below shows
        // the name as it was typed.
        const std::function<void()> part = onlyPart == "bare"         ? bareParse
                                           : onlyPart == "snapshot"   ? snapshot
                                           : onlyPart == "extraction" ? extraction
                                                                      : harvestRoad;
        std::vector<double> times;
        for (int i = 0; i < repetitions; ++i)
            times.push_back(elapsedMs(part));
        std::printf("%s %8.2f ms\n", argv[2], median(times));
        return 0;
    }
    // Interleaved, so that a busy machine slows every contender alike.
    std::vector<double> bareTimes, snapshotTimes, extractionTimes, harvestTimes;
    for (int i = 0; i < repetitions; ++i) {
        bareTimes.push_back(elapsedMs(bareParse));
        harvestTimes.push_back(elapsedMs(harvestRoad));
        snapshotTimes.push_back(elapsedMs(snapshot));
        extractionTimes.push_back(elapsedMs(extraction));
    }
    const double bare = median(bareTimes);
    const double harvest = median(harvestTimes);
    const double extractOnly = median(extractionTimes);

    // The best time stands beside the median because disturbance from other work mostly adds time,
    // so the smallest sample is the least disturbed.
    auto row = [](const char* name, const std::vector<double>& times) {
        std::printf("%-28s %8.2f ms median %8.2f ms best\n", name, median(times),
                    *std::min_element(times.begin(), times.end()));
    };
    row("gumbo bare parse", bareTimes);
    row("document snapshot (parse)", snapshotTimes);
    row("result page parsing only", extractionTimes);
    row("snapshot + parsing", harvestTimes);
    std::printf("%d attempts, %d rows\n", attempts, rows);
    // The extraction does not contain a parse, so its share of the bare time is itself the
    // addition: 2 ms on top of 10 ms prints +20 %. The second figure compares the best times in
    // the same way.
    std::printf("parsing only, added to the bare parse:  %+6.1f %% median, %+6.1f %% best\n",
                extractOnly / bare * 100.0,
                *std::min_element(extractionTimes.begin(), extractionTimes.end()) /
                    *std::min_element(bareTimes.begin(), bareTimes.end()) * 100.0);
    // The whole road contains its own parse, so 1 is taken off the ratio first: 14 ms against 10
    // ms prints +40 %.
    std::printf("whole road, added to the bare parse:    %+6.1f %% median, %+6.1f %% best"
                "  (goal: at most +50 %%)\n",
                (harvest / bare - 1.0) * 100.0,
                (*std::min_element(harvestTimes.begin(), harvestTimes.end()) /
                     *std::min_element(bareTimes.begin(), bareTimes.end()) -
                 1.0) *
                    100.0);
    // The goal is only printed: the exit code is 0 whether or not it was met.
    return 0;
}
