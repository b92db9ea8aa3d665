/*
 * Tests the harvest session, which collects items from listing pages and moves from one page to
 * the next. The session sees pages through PageSource; FakePages plays the browser with a table of
 * markup, where a click switches the page at once or, for an address not in the table, hangs. Time
 * comes from an AdjustableClock that the test class installs, so tests can move it themselves. A
 * run reports its end as an AddAllEnd value and leaves addAllStop set, so the flag must be cleared
 * before another run.
 */
#include "core/base/clock.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestsession.h"
#include "core/harvest/pagesource.h"
#include "support/testenvironment.h"

namespace {

const QString Site = QStringLiteral("http://site.test");

// An item is a div of class "list_h border" with a link and the text 免费. Item 3 is titled 标题3 and
// links to /soft3.html, so the titles in the list tell which pages were read. paging is put in
// after the items as raw markup.
QString resultPage(const QList<int>& ids, const QString& paging)
{
    QString html = QStringLiteral("<html><body>");
    // arg replaces every %1, so the address and the title get the same id.
    for (int id : ids)
        html += QStringLiteral("<div class='list_h border'><a href='/soft%1.html'>标题%1</a>"
                               "<span>免费</span></div>")
                    .arg(id);
    return html + paging + QStringLiteral("</body></html>");
}

// The href comes first in the parameters but second in the markup. arg with three strings fills
// them in one pass, so a percent sign in an address is not taken for a placeholder.
QString nextLink(const QString& href, const QString& text = QStringLiteral("下一页"),
                 const QString& cls = QString())
{
    return QStringLiteral("<a class='%1' href='%2'>%3</a>").arg(cls, href, text);
}

// A browser pane made of fixed pages: a click shows the link's page; a page that is not in
// the table never finishes loading.
class FakePages final : public PageSource
{
public:
    explicit FakePages(AdjustableClock& clock) : m_clock(clock) {}

    QHash<QString, QString> pages; // address -> markup
    // Address of the page shown; empty means that there is no document.
    QString current;
    QStringList clicked;
    QStringList statuses;
    int harvests = 0;
    int loadedCount = 2;              // what a finished load reports
    double secondsPerBusyCheck = 7.0; // clock movement while a page hangs

    // Parses anew on each call, so a test may change pages or current between two steps. The
    // address is passed along so that relative links resolve to full ones.
    HtmlDocument document() override
    {
        if (current.isEmpty())
            return {};
        return HtmlDocument::parse(pages.value(current), current);
    }
    // A known link becomes the shown page at once and sets the done count, so a reset must come
    // before the click; after it, the count would be lost. An unknown link leaves the old page and
    // the count alone and only changes m_target, which makes isBusy answer true from then on.
    void click(const HtmlElement& link) override
    {
        clicked.append(link.href());
        m_target = link.href();
        if (pages.contains(m_target)) {
            current = m_target;
            m_done = loadedCount;
        }
    }
    // Judges by the address last clicked. Each busy answer moves the clock, so a wait for a
    // hanging page reaches its time limit after a few checks. Before the first click m_target is
    // empty and not in the table, so the answer is busy then too.
    bool isBusy() override
    {
        if (pages.contains(m_target))
            return false;
        m_clock.advanceSeconds(secondsPerBusyCheck);
        return true;
    }
    int doneCount() override { return m_done; }
    void resetDoneCount() override { m_done = 0; }
    void showStatus(const QString& text) override { statuses.append(text); }
    void pageHarvested(const ParseResult&) override { ++harvests; }

private:
    AdjustableClock& m_clock;
    // Address of the last click; it differs from current while a page hangs.
    QString m_target;
    int m_done = 0;
};

QStringList titlesOf(const HarvestList& list)
{
    QStringList titles;
    for (const ResourceEntry& entry : list.entries())
        titles.append(entry.title);
    return titles;
}

// A running harvest over a listing of linked pages "&pn=1".."&pn=count", one item each (the
// page's number), page 1 shown. The last page has no next link, unless lastLinksOn: then it
// links to a page that never loads.
struct Listing
{
    HarvestList list;
    // Built on list, which therefore has to be declared above it.
    HarvestSession session{list};
    FakePages pages;

    static QString address(int page) { return Site + "/s?kw=a&pn=" + QString::number(page); }

    // With a count of 3, pages 1 and 2 link on and page 3 does not. With lastLinksOn page 3 links
    // to address(4), which is not in the table and so hangs. With a count of 0 the table stays
    // empty and the test puts in its own pages.
    Listing(AdjustableClock& clock, int count, bool lastLinksOn = false) : pages(clock)
    {
        session.siteUserId = QStringLiteral("9");
        // A run begun with this flag set ends as Stopped without a click.
        session.addAllStop = false;
        for (int page = 1; page <= count; ++page) {
            const bool linked = page < count || lastLinksOn;
            pages.pages[address(page)] =
                resultPage({page}, linked ? nextLink(address(page + 1)) : QString());
        }
        pages.current = address(1);
    }
};

} // namespace

class TestHarvestSession : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and not set back between them, so a test measures from a reading taken
    // at its own start.
    AdjustableClock m_clock;

    // The same start values as in Listing, for a test that builds its session itself.
    void prepare(HarvestSession& session)
    {
        session.siteUserId = QStringLiteral("9");
        session.addAllStop = false;
    }

private slots:
    void initTestCase() { Clock::setInstance(&m_clock); }
    // The clock is a member of this object, so the global pointer is taken back before the object
    // goes away.
    void cleanupTestCase() { Clock::setInstance(nullptr); }

    void pageNumber_fromAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("number");
        QTest::newRow("no pn") << "http://s.test/s?kw=a" << 1;
        QTest::newRow("pn") << "http://s.test/s?kw=a&pn=3" << 3;
        QTest::newRow("pn any case, more after") << "http://s.test/s?kw=a&PN=4&x=1" << 4;
        // The search is for "&pn=" in any case; a pn right after the question mark is not found,
        // and the answer is page 1.
        QTest::newRow("pn first in query is not &pn") << "http://s.test/s?pn=5" << 1;
        // No pn at all gives 1, but a pn whose value cannot be read as a number gives 0.
        QTest::newRow("empty value") << "http://s.test/s?kw=a&pn=" << 0;
        QTest::newRow("not numeric") << "http://s.test/s?kw=a&pn=x2" << 0;
        // A fraction is cut, not rounded: 2.7 gives 2. A number too large for int stops at the
        // largest int, 2147483647.
        QTest::newRow("fraction") << "http://s.test/s?kw=a&pn=2.7" << 2;
        QTest::newRow("huge") << "http://s.test/s?kw=a&pn=99999999999999" << 2147483647;
    }

    void pageNumber_fromAddress()
    {
        QFETCH(QString, address);
        QFETCH(int, number);
        QCOMPARE(HarvestSession::pageNumberFromAddress(address), number);
    }

    void nextPageLink_textAndClassRules_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("expected"); // href of the chosen link, empty: none
        QTest::newRow("下页") << nextLink("/p2", "下页") << Site + "/p2";
        // Blanks and line breaks around the text are dropped before it is compared; the rest must
        // match in full, so 下一页>> further down does not count.
        QTest::newRow("下一页 with layout") << nextLink("/p2", " 下一页\r\n ") << Site + "/p2";
        QTest::newRow("text inside markup")
            << "<a href='/p2'><span>下一页</span></a>" << Site + "/p2";
        // A disabled link is passed over and the search goes on to the later ones.
        QTest::newRow("disabled skipped, later used")
            << nextLink("/p1", "下一页", "disabled") + nextLink("/p3") << Site + "/p3";
        QTest::newRow("Disabled in any case skipped") << nextLink("/p1", "下页", "DISABLED") << "";
        // The class attribute is compared as a whole, ignoring case, so "next disabled" does not
        // count as disabled.
        QTest::newRow("two class words followed")
            << nextLink("/p2", "下一页", "next disabled") << Site + "/p2";
        QTest::newRow("other texts ignored")
            << nextLink("/p2", "下一页>>") + nextLink("/p3", "上一页") << "";
        QTest::newRow("first of several") << nextLink("/p2") + nextLink("/p3") << Site + "/p2";
    }

    void nextPageLink_textAndClassRules()
    {
        QFETCH(QString, links);
        QFETCH(QString, expected);
        const HtmlDocument doc = HtmlDocument::parse(resultPage({}, links), Site + "/s?kw=a");
        // Without a match the element returned has an empty href, which is what expected holds in
        // those rows.
        QCOMPARE(HarvestSession::findNextPageLink(doc).href(), expected);
    }

    void pageNumberLink_fromSoDiggBlock()
    {
        const HtmlDocument doc = HtmlDocument::parse(
            resultPage({}, "<div class='so_digg'><a href='/n1'>1</a><a href='/n2'> 2 </a></div>"
                           "<div class='so_digg'><a href='/m3'>3</a></div>"
                           "<div class='so_digg x'><a href='/x4'>4</a></div>"),
            Site + "/s");
        // The link text is trimmed, so " 2 " matches "2", and the href comes back as a full
        // address.
        QCOMPARE(HarvestSession::linkForPageNumber(doc, "2").href(), Site + "/n2");
        QVERIFY(HarvestSession::linkForPageNumber(doc, "3").isNull()); // only the first block
        QVERIFY(HarvestSession::linkForPageNumber(doc, "4").isNull());
        // An empty document is allowed and gives a null link.
        QVERIFY(HarvestSession::linkForPageNumber(HtmlDocument(), "2").isNull());
    }

    void nextPage_followsTheRightLink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("paging");
        QTest::addColumn<QString>("clicked"); // empty: nothing clicked
        // Only pages 2 and 10 have links here. The number looked for is the current page plus one:
        // from page 9 it is 10, from page 10 it is 11, which is not there.
        const QString digg = QStringLiteral(
            "<div class=so_digg><a href='/s?kw=a&amp;pn=2'>2</a><a href='/s?kw=a&amp;pn=10'>10</a>"
            "</div>");
        // &amp; in the markup is a plain & once parsed, hence the other spelling of the clicked
        // address.
        QTest::newRow("next link wins over numbers")
            << Site + "/s?kw=a" << nextLink("/s?kw=a&amp;pn=7") + digg << Site + "/s?kw=a&pn=7";
        QTest::newRow("no next link, no pn: page 2")
            << Site + "/s?kw=a" << digg << Site + "/s?kw=a&pn=2";
        QTest::newRow("pn 9: page 10") << Site + "/s?kw=a&pn=9" << digg << Site + "/s?kw=a&pn=10";
        QTest::newRow("pn 10: no number link") << Site + "/s?kw=a&pn=10" << digg << "";
        // A numbered link outside a so_digg block is not followed.
        QTest::newRow("no block") << Site + "/s?kw=a"
                                  << "<a href='/s?kw=a&pn=2'>2</a>"
                                  << "";
    }

    void nextPage_followsTheRightLink()
    {
        QFETCH(QString, address);
        QFETCH(QString, paging);
        QFETCH(QString, clicked);
        HarvestList list;
        HarvestSession session(list);
        prepare(session);
        FakePages pages(m_clock);
        pages.current = address;
        pages.pages[address] = resultPage({1}, paging);
        // The target has to be in the table, or the fake would stay busy after the click.
        if (!clicked.isEmpty())
            pages.pages[clicked] = resultPage({2}, QString());
        const bool opened = session.nextPage(pages, QString());
        QCOMPARE(opened, !clicked.isEmpty());
        QCOMPARE(pages.clicked, clicked.isEmpty() ? QStringList{} : QStringList{clicked});
        if (opened) {
            // Item 1 can only come from the page shown before the click, so nextPage takes the
            // shown page first and the opened one after it.
            QCOMPARE(titlesOf(list), (QStringList{"标题1", "标题2"}));
            QCOMPARE(pages.statuses, QStringList{HarvestSession::OpeningNextPageText});
        } else {
            QCOMPARE(session.lastEnd(), AddAllEnd::LastPage);
        }
    }

    void addAll_runsToTheLastPage()
    {
        // A count of 0 leaves the table empty, so that this listing can start at an address
        // without pn.
        Listing run(m_clock, 0);
        run.pages.current = Site + "/s?kw=a";
        run.pages.pages[Site + "/s?kw=a"] = resultPage({1, 2}, nextLink("/s?kw=a&amp;pn=2"));
        // The link 上一页 comes first in the markup and must not lead the run back to page 1.
        run.pages.pages[Site + "/s?kw=a&pn=2"] =
            resultPage({3}, nextLink("/s?kw=a&amp;pn=1", "上一页") + nextLink("/s?kw=a&amp;pn=3"));
        run.pages.pages[Site + "/s?kw=a&pn=3"] =
            resultPage({4, 5}, nextLink("/s?kw=a&amp;pn=4", "下一页", "disabled"));
        QCOMPARE(run.session.addAllPages(run.pages, QStringLiteral("/save")), AddAllEnd::LastPage);
        QCOMPARE(titlesOf(run.list), (QStringList{"标题1", "标题2", "标题3", "标题4", "标题5"}));
        QCOMPARE(run.pages.clicked, (QStringList{Site + "/s?kw=a&pn=2", Site + "/s?kw=a&pn=3"}));
        QCOMPARE(run.list.entry(4).folder, QStringLiteral("/save"));
        // A finished run sets the stop flag itself.
        QVERIFY(run.session.addAllStop);
        QVERIFY(!run.session.pageBlocked);
    }

    void addAll_stopsAtVerificationPage()
    {
        Listing run(m_clock, 3);
        // Page 2 has an item and a next link besides the verification image. The checks below show
        // that neither is used: 标题2 is missing and there was a single click.
        run.pages.pages[Listing::address(2)] =
            resultPage({2}, "<img src='/sorry/image?id=77'>" + nextLink(Listing::address(3)));
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::Blocked);
        QCOMPARE(titlesOf(run.list), QStringList{"标题1"});
        QCOMPARE(run.pages.clicked.size(), 1);
        QVERIFY(run.session.pageBlocked);
        QVERIFY(run.session.addAllStop);
    }

    void addAll_stopsOnRepeatedNextLink()
    {
        Listing run(m_clock, 1);
        // The page links to itself, so every click goes to the same address, and the run gives up
        // after MaxSameNextLink clicks.
        run.pages.pages[Listing::address(1)] = resultPage({1}, nextLink(Listing::address(1)));
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::RepeatedLink);
        QCOMPARE(run.pages.clicked.size(), HarvestSession::MaxSameNextLink);
        QCOMPARE(run.session.sameNextCount, 0);
        // The item is met again after the clicks, but its address is already listed, so it stays
        // one row.
        QCOMPARE(run.list.count(), 1);
    }

    void addAll_stopDuringDelayEndsAtOnce()
    {
        Listing run(m_clock, 3);
        int passes = 0;
        // The session asks for this text on each pass of the wait, so a change made in here acts
        // in the middle of the delay.
        run.session.delayText = [&] {
            if (++passes == 3)
                run.session.addAllStop = true; // the stop button, pressed during the delay
            return QStringLiteral("20");
        };
        const qint64 before = m_clock.monotonicMs();
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::Stopped);
        QVERIFY(m_clock.monotonicMs() - before < 20000);
        QCOMPARE(passes, 3);
        // One click in spite of three passes: the delay comes after page 2 has opened and before
        // the click to page 3.
        QCOMPARE(run.pages.clicked.size(), 1);
        QCOMPARE(titlesOf(run.list), (QStringList{"标题1", "标题2"})); // the shown page too
    }

    void addAll_pageThatNeverLoadsEndsAfterSixtySeconds()
    {
        Listing run(m_clock, 1, true);
        const qint64 before = m_clock.monotonicMs();
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::LoadTimeout);
        const qint64 waited = m_clock.monotonicMs() - before;
        // Each busy check moves the clock 7 s: eight checks make 56 s, the ninth 63 s. The limit
        // is noticed at a check, so the upper bound leaves room for one whole step.
        QVERIFY2(waited > 60000 && waited < 60000 + 8000, QByteArray::number(waited));
        QCOMPARE(titlesOf(run.list), QStringList{"标题1"});
        QVERIFY(run.session.addAllStop);
    }

    void addAll_endsWithoutDocumentOrWhenStoppedBeforehand()
    {
        Listing run(m_clock, 1, true);
        const QString shown = run.pages.current;
        // With current empty the fake returns an empty document.
        run.pages.current.clear();
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::NoDocument);

        run.pages.current = shown;
        run.session.addAllStop = true;
        // Set back so that the count below belongs to the second run alone.
        run.pages.harvests = 0;
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::Stopped);
        QVERIFY(run.pages.clicked.isEmpty());
        QCOMPARE(run.pages.harvests, 1); // the shown page, once
        QCOMPARE(run.list.count(), 1);
    }

    void addAll_badDelayTextEndsTheRun()
    {
        Listing run(m_clock, 3);
        // "2x" is not a whole number. The wait fails after page 2 has opened, and its item is in
        // the list all the same.
        run.session.delayText = [] { return QStringLiteral("2x"); };
        QCOMPARE(run.session.addAllPages(run.pages, QString()), AddAllEnd::DelayFailed);
        QCOMPARE(titlesOf(run.list), (QStringList{"标题1", "标题2"}));
    }

    // The status bar answers why nothing came and why a run ended.
    void answers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // attempts are the items tried, added those that went in. Three tried and none added
        // therefore means that the list had them already, while none tried means that the page
        // offered nothing.
        const auto page = [](int attempts, bool blocked, int added, bool loggedIn) {
            ParseResult result;
            result.attempts = attempts;
            result.blocked = blocked;
            return HarvestSession::pageAnswer(result, added, loggedIn);
        };
        QTest::newRow("page, not logged in")
            << page(0, false, 0, false) << "未登录，未加入任何条目";
        QTest::newRow("page, verification")
            << page(0, true, 0, true) << "遇到网站的验证页面，未加入任何条目";
        QTest::newRow("page without items") << page(0, false, 0, true) << "本页没有可加入的条目";
        QTest::newRow("page listed already")
            << page(3, false, 0, true) << "本页的条目都已在列表中，未加入新条目";
        QTest::newRow("page added") << page(3, false, 2, true) << "本页加入 2 条";
        QTest::newRow("run, last page")
            << HarvestSession::addAllAnswer(AddAllEnd::LastPage, 9, true)
            << "已到最后一页，共加入 9 条";
        QTest::newRow("run, time-out")
            << HarvestSession::addAllAnswer(AddAllEnd::LoadTimeout, 1, true)
            << "下一页 60 秒内没有打开，已停止，共加入 1 条";
        QTest::newRow("run, robot check")
            << HarvestSession::addAllAnswer(AddAllEnd::Blocked, 3, true)
            << "遇到网站的验证页面，已停止，共加入 3 条";
        // Without a login and with nothing added, the reason takes the place of the count.
        QTest::newRow("run without login")
            << HarvestSession::addAllAnswer(AddAllEnd::LastPage, 0, false)
            << "已到最后一页：未登录，未加入任何条目";
    }

    void answers()
    {
        // The texts were already made in answers_data, so a comparison is enough here.
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void delay_readsTheTextOnEveryPass_data()
    {
        QTest::addColumn<QStringList>("texts"); // text per pass; the last repeats
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("passes");
        // A pass takes one second, and the wait ends when the time gone by reaches the number: 5
        // is reached on the fifth pass. With 0 there is still one pass, as the text has to be read
        // first.
        QTest::newRow("five seconds") << QStringList{"5"} << true << 5;
        QTest::newRow("zero: one pass") << QStringList{"0"} << true << 1;
        // On the third pass 3 s have gone by and the text now asks for 1, so the wait is over.
        QTest::newRow("lowered during the wait") << QStringList{"100", "100", "1"} << true << 3;
        // A text that is no whole number makes the wait fail on the very pass that reads it.
        QTest::newRow("not a whole number") << QStringList{"1.5"} << false << 1;
        QTest::newRow("changed to text during the wait") << QStringList{"9", "x"} << false << 2;
    }

    void delay_readsTheTextOnEveryPass()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, ok);
        QFETCH(int, passes);
        HarvestList list;
        HarvestSession session(list);
        session.addAllStop = false;
        int calls = 0;
        session.delayText = [&] {
            m_clock.advanceSeconds(1); // each pass takes a second of the clock
            // calls goes on counting the passes while the index stops at the last text.
            return texts.at(std::min<int>(calls++, int(texts.size()) - 1));
        };
        QCOMPARE(session.waitDelay(), ok);
        QCOMPARE(calls, passes);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestHarvestSession)
#include "test_harvestsession.moc"
