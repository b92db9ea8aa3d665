/*
 * Checks how a search result page becomes rows of a HarvestList. Short HTML fragments are wrapped
 * into a page, parsed with a fixed page address and given to ParseResultPage with a set of options
 * and a list; the tests then compare the list's rows, the attempts count and the blocked flag. The
 * helpers that read an id from an address and find elements by tag and class are also called
 * directly. Each run builds its own options and list, so table rows don't depend on each other.
 */
#include "core/harvest/harvestlist.h"
#include "core/harvest/resultpageparser.h"
#include "support/testenvironment.h"

using namespace ResultPageParser;

namespace {

// Base for the root-relative hrefs below: '/soft1.html' keeps the scheme and host of this address
// and loses its path and query.
const QString PageUrl = QStringLiteral("http://site.test/s?kw=math");
const QString Prefix = QStringLiteral("http://dl.test/Download.aspx?SoftID=");
// Default extra of item(), so an item counts as free unless a row passes something else. The word
// has to stand directly between a '>' and a '<'.
const QString Free = QStringLiteral("<span class=price>免费</span>");

QString page(const QString& body)
{
    return QStringLiteral("<html><head><title>r</title></head><body>") + body +
           QStringLiteral("</body></html>");
}

// One result item in the first container form.
QString item(const QString& links, const QString& extra = Free)
{
    // The class must stay exactly this text. The "near miss" row shows that a second space between
    // the two words is enough to lose the container.
    return QStringLiteral("<div class='list_h border'>") + links + extra + QStringLiteral("</div>");
}

// The user id must not be empty: the "no user id" row shows that nothing is attempted without one.
// Options not set here keep the defaults of ParseOptions.
ParseOptions defaults()
{
    ParseOptions options;
    options.siteUserId = QStringLiteral("777");
    options.downloadPrefix = Prefix;
    return options;
}

// Flattens each entry to "title|id|page address", so one compare covers three fields, the number
// of rows and their order.
QStringList rowsOf(const HarvestList& list)
{
    QStringList rows;
    // The prefix is cut off by length, not by comparing it. Its text is checked in
    // rows_carryFolderAndEmptyFields, which compares a whole address.
    for (const ResourceEntry& entry : list.entries())
        rows.append(entry.title + u'|' + entry.address.mid(Prefix.size()) + u'|' +
                    entry.pageAddress);
    return rows;
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the table for the slot with the
// same name without that ending, so the two must be renamed together.
class TestResultPageParser : public QObject
{
    Q_OBJECT

private slots:
    // The rows fit one rule: take what follows the last slash, cut it at the first dot, skip to
    // the first digit, and accept the rest only if it is all digits.
    void articleId_fromAddressEnd_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("id");
        QTest::newRow("soft prefix") << "http://s.test/p/soft12345.html"
                                     << "12345";
        QTest::newRow("digits only") << "http://s.test/p/12345.html"
                                     << "12345";
        // Taking just the trailing digits would give "2" here. The letter after the first digit
        // makes the whole name invalid.
        QTest::newRow("letters between digits") << "http://s.test/p/a1b2.html"
                                                << "";
        QTest::newRow("no extension") << "http://s.test/p/doc678"
                                      << "678";
        // Cutting at the last dot would leave "12.34", so the position of the cut matters.
        QTest::newRow("cut at first dot") << "http://s.test/p/12.34.html"
                                          << "12";
        // The cut at the first dot also removes the query, so its digit can't get into the id.
        QTest::newRow("query after extension") << "http://s.test/soft9.html?x=1"
                                               << "9";
        // Nothing follows the last slash, and the number before it is not used instead.
        QTest::newRow("ends with slash") << "http://s.test/p/123/"
                                         << "";
        QTest::newRow("no slash") << "soft55.htm"
                                  << "55";
        QTest::newRow("script link") << "javascript:void(0)"
                                     << "";
        QTest::newRow("no digit") << "http://s.test/p/about.html"
                                  << "";
        QTest::newRow("sign is not a digit") << "http://s.test/p/-12.html"
                                             << "12";
        QTest::newRow("empty") << ""
                               << "";
    }

    void articleId_fromAddressEnd()
    {
        QFETCH(QString, address);
        QFETCH(QString, id);
        QCOMPARE(articleIdFromAddress(address), id);
    }

    void elementsByTagAndClass_exactOrSubstring_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("substring") << false << QStringList{"a", "b", "c", "d"};
        // Exact compares the whole attribute after trimming and without regard to case: ' ITEM '
        // matches, but 'list item' doesn't, although one of its words is equal.
        QTest::newRow("exact") << true << QStringList{"a", "d"};
    }

    void elementsByTagAndClass_exactOrSubstring()
    {
        QFETCH(bool, exact);
        QFETCH(QStringList, ids);
        // e has a class shorter than the one asked for, f has none and g has the right class on
        // another tag, so none of them may appear in either mode.
        const HtmlDocument doc = HtmlDocument::parse(QStringLiteral(
            "<div id=root><p id=a class=item></p><p id=b class='list item'></p>"
            "<p id=c class=items></p><p id=d class=' ITEM '></p><p id=e class=it></p>"
            "<p id=f></p><span id=g class=item></span></div>"));
        QStringList found;
        for (const HtmlElement& e : GetElementsByTagAndClass(doc, "p", "item", exact))
            found.append(e.id());
        QCOMPARE(found, ids);
        // The same search from an element, with the tag in upper case, must give the same ids. The
        // list is cleared first because both loops append to it.
        found.clear();
        for (const HtmlElement& e :
             GetElementsByTagAndClass(doc.getElementById("root"), "P", "item", exact))
            found.append(e.id());
        QCOMPARE(found, ids);
        QVERIFY(GetElementsByTagAndClass(HtmlElement(), "p", "item", exact).isEmpty());
        QVERIFY(GetElementsByTagAndClass(HtmlDocument(), "p", "item", exact).isEmpty());
    }

    // The container forms are tried in the order of the row names, and the first form that finds
    // something supplies all items. Results of later forms are not added.
    void containers_firstMatchingFormWins_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("titles");
        // A null cls leaves the class attribute out, while an empty one writes class=''. The form
        // 9 row needs this difference. The free word after the link keeps the item from being
        // dropped as paid.
        auto box = [](const QString& tag, const QString& cls, const QString& title, int id) {
            const QString classAttr =
                cls.isNull() ? QString() : QStringLiteral(" class='%1'").arg(cls);
            return QStringLiteral("<%1%2><a href='/soft%3.html'>%4</a>免费</%1>")
                .arg(tag, classAttr, QString::number(id), title);
        };
        // Bait for the rows of forms 1 to 3: if the search went on after a match, T4a and T4b
        // would show up too. The ids differ because a repeated id adds no second row.
        const QString listH = box("div", "list_h", "T4a", 41) + box("div", "list_h", "T4b", 42);
        QTest::newRow("try 1 before try 4")
            << box("div", "list_h border", "T1", 1) + listH << QStringList{"T1"};
        QTest::newRow("try 2") << box("div", "list_h border list_h_box", "T2", 2) + listH
                               << QStringList{"T2"};
        QTest::newRow("try 3") << box("div", "zl_r_list cf", "T3", 3) + listH << QStringList{"T3"};
        QTest::newRow("try 4") << listH << QStringList{"T4a", "T4b"};
        // The second li has an empty class, which form 9 would accept, so T9 would appear if form
        // 5 didn't end the search.
        QTest::newRow("try 5") << box("li", "clearfix", "T5", 5) + box("li", "", "T9", 9)
                               << QStringList{"T5"};
        // The same two class words come in both orders in this row and the next, since a compare
        // of the whole text in one order can't match the other.
        QTest::newRow("try 6") << box("div", "clearfix list-item", "T6", 6) << QStringList{"T6"};
        QTest::newRow("try 7") << box("div", "list-item clearfix", "T7", 7) << QStringList{"T7"};
        QTest::newRow("try 8") << box("div", "RESULT_LINE", "T8", 8) << QStringList{"T8"};
        // No attribute and a class of two spaces both count as no class, so T9a and T9b are taken;
        // T9c has a real class and is left out.
        QTest::newRow("try 9, class absent or blank")
            << box("ul", "x", "", 0).replace("<ul class='x'>", "<ul>") +
                   box("li", QString(), "T9a", 91) + box("li", "  ", "T9b", 92) +
                   box("li", "other", "T9c", 93)
            << QStringList{"T9a", "T9b"};
        QTest::newRow("class trimmed before exact compare")
            << box("div", "  list_h border  ", "T1", 1) << QStringList{"T1"};
        // X has two spaces between its words and Y one letter too many. A substring search for
        // "list_h" would wrongly take both.
        QTest::newRow("near miss is no container")
            << box("div", "list_h  border", "X", 1) + box("div", "list_hx", "Y", 2)
            << QStringList{};
    }

    void containers_firstMatchingFormWins()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, titles);
        HarvestList list;
        ParseResultPage(HtmlDocument::parse(page(body), PageUrl), defaults(), list);
        QStringList got;
        for (const ResourceEntry& entry : list.entries())
            got.append(entry.title);
        QCOMPARE(got, titles);
    }

    // The attempts column counts the items that reached the list, including those it already held.
    // An item dropped earlier, for its title, id or price, is not counted.
    void items_titleLinkAndSkipRules_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("removeSpaces");
        QTest::addColumn<bool>("onlyFree");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QStringList>("rows");
        const QString p = QStringLiteral("http://site.test/");
        // The title attribute wins over the inner text. ' 语文 ...试卷 ' loses its outer spaces and
        // the three dots, and the inner space stays because removeSpaces is off.
        QTest::newRow("title attribute, dots removed, words join")
            << item("<a href='/soft1.html' title=' 语文 ...试卷 '>ignored</a>") << false << true
            << 1 << QStringList{"语文 试卷|1|" + p + "soft1.html"};
        QTest::newRow("spaces removed from title")
            << item("<a href='/soft1.html' title='a b  c'>x</a>") << true << true << 1
            << QStringList{"abc|1|" + p + "soft1.html"};
        QTest::newRow("inner text when no title, em markup gone")
            << item("<a href='/soft2.html'> <em>高考</em> 数学 </a>") << false << true << 1
            << QStringList{"高考 数学|2|" + p + "soft2.html"};
        // The HTML parser decodes the references, so the title really contains the text "<EM>" and
        // "</em>". Both are removed, whatever their case.
        QTest::newRow("literal em tags removed from title")
            << item("<a href='/soft3.html' title='&lt;EM&gt;物理&lt;/em&gt;卷'>x</a>") << true
            << true << 1 << QStringList{"物理卷|3|" + p + "soft3.html"};
        // An href of just "javascript:" makes the second link supply both title and address, so
        // the first link's title 'top' is lost as well.
        QTest::newRow("javascript first link, second used")
            << item("<a href='javascript:' title='top'>t</a><a href='/soft4.html'>第二</a>") << true
            << true << 1 << QStringList{"第二|4|" + p + "soft4.html"};
        QTest::newRow("javascript upper case also replaced")
            << item("<a href='JavaScript:'>t</a><a href='/soft4.html'>第二</a>") << true << true
            << 1 << QStringList{"第二|4|" + p + "soft4.html"};
        // Only the bare "javascript:" leads to the second link. This address is kept, yields no
        // id, and the item is dropped although a usable link follows.
        QTest::newRow("javascript void is not replaced and has no id")
            << item("<a href='javascript:void(0)'>t</a><a href='/soft4.html'>第二</a>") << true
            << true << 0 << QStringList{};
        // The second link replaces the first completely: the id is 6, not 5.
        QTest::newRow("empty first title, second used")
            << item("<a href='/soft5.html'></a><a href='/soft6.html'>六</a>") << true << true << 1
            << QStringList{"六|6|" + p + "soft6.html"};
        QTest::newRow("empty title and no second link")
            << item("<a href='/soft5.html'> </a>") << true << true << 0 << QStringList{};
        QTest::newRow("no link") << item("<span>no link</span>") << true << true << 0
                                 << QStringList{};
        QTest::newRow("link without href")
            << item("<a title='名'>名</a>") << true << true << 0 << QStringList{};
        QTest::newRow("address without id")
            << item("<a href='/a1b2.html'>名</a>") << true << true << 0 << QStringList{};
        // The title attribute and the inner text hold the same two control characters, so falling
        // back from one to the other doesn't help. The \x02 escape ends at '<' because that is no
        // hex digit.
        QTest::newRow("title of control characters only")
            << item("<a href='/soft7.html' title='&#1;&#2;'>\x01\x02</a>") << true << true << 0
            << QStringList{};
        QTest::newRow("paid item skipped when only free")
            << item("<a href='/soft8.html'>付费</a>", "<span>5点</span>") << true << true << 0
            << QStringList{};
        QTest::newRow("paid item added when all wanted")
            << item("<a href='/soft8.html'>付费</a>", "<span>5点</span>") << true << false << 1
            << QStringList{"付费|8|" + p + "soft8.html"};
        QTest::newRow("free marker with layout around the word")
            << item("<a href='/soft9.html'>免</a>", "<b>\r\n  免费&nbsp;\t</b>") << true << true
            << 1 << QStringList{"免|9|" + p + "soft9.html"};
        // The parser turns '&amp;amp;' into '&amp;', and the expected row has a plain '&', so the
        // address is decoded once more after parsing.
        QTest::newRow("ampersand entity in address")
            << item("<a href='/soft10.html?a=1&amp;amp;b=2'>x</a>") << true << true << 1
            << QStringList{"x|10|" + p + "soft10.html?a=1&b=2"};
        // Id 12 comes before 11: rows follow the page, not the numbers.
        QTest::newRow("items in document order")
            << item("<a href='/soft12.html'>b</a>") + item("<a href='/soft11.html'>a</a>") << true
            << true << 2 << QStringList{"b|12|" + p + "soft12.html", "a|11|" + p + "soft11.html"};
        // The page addresses differ but the id is the same, so the second item is a duplicate. The
        // first row stays as it was, and both items count as attempts.
        QTest::newRow("same id twice: one row, two attempts")
            << item("<a href='/soft13.html'>一</a>") + item("<a href='/x/soft13.html'>二</a>")
            << true << true << 2 << QStringList{"一|13|" + p + "soft13.html"};
    }

    void items_titleLinkAndSkipRules()
    {
        QFETCH(QString, body);
        QFETCH(bool, removeSpaces);
        QFETCH(bool, onlyFree);
        QFETCH(int, attempts);
        QFETCH(QStringList, rows);
        ParseOptions options = defaults();
        options.removeSpaces = removeSpaces;
        options.onlyFree = onlyFree;
        HarvestList list;
        const ParseResult result =
            ParseResultPage(HtmlDocument::parse(page(body), PageUrl), options, list);
        QCOMPARE(rowsOf(list), rows);
        QCOMPARE(result.attempts, attempts);
        QVERIFY(!result.blocked);
        QCOMPARE(rowsOf(list), rows);
    }

    void rows_carryFolderAndEmptyFields()
    {
        ParseOptions options = defaults();
        options.folder = QStringLiteral("/data/卷");
        HarvestList list;
        ParseResultPage(HtmlDocument::parse(page(item("<a href='/soft5.html'>t</a>")), PageUrl),
                        options, list);
        QCOMPARE(list.count(), 1);
        const ResourceEntry& entry = list.entry(0);
        QCOMPARE(entry.address, Prefix + "5");
        QCOMPARE(entry.folder, QStringLiteral("/data/卷"));
        // A null QString equals an empty one in this compare, so either is accepted here and in
        // the next three checks.
        QCOMPARE(entry.type, QString());
        QCOMPARE(entry.state, QString());
        QCOMPARE(entry.savedFileName, QString());
        QCOMPARE(entry.sizeKB, QString());
    }

    void samePageTwice_listUnchanged()
    {
        const HtmlDocument doc = HtmlDocument::parse(
            page(item("<a href='/soft1.html'>a</a>") + item("<a href='/soft2.html'>b</a>")),
            PageUrl);
        HarvestList list;
        QCOMPARE(ParseResultPage(doc, defaults(), list).attempts, 2);
        // Changes a row between the two runs, so that a second parse which replaced or reset
        // existing rows would be noticed.
        list.setState(0, QStringLiteral("分析完成"));
        // This is a copy, not a reference; otherwise the last check would compare the list with
        // itself.
        const std::vector<ResourceEntry> before = list.entries();
        QCOMPARE(ParseResultPage(doc, defaults(), list).attempts, 2);
        QVERIFY(list.entries() == before);
    }

    void pagesThatAddNothing_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("blocked");
        const QString good = page(item("<a href='/soft1.html'>a</a>"));
        QTest::newRow("no user id") << good << "" << false;
        // The page also holds a valid free item, yet no attempt is expected: a verification image
        // stops the page before any item is added. Its upper-case path must be recognised too.
        QTest::newRow("verification page")
            << page(item("<a href='/soft1.html'>a</a>") + "<img src='/SORRY/image?id=abc'>")
            << "777" << true;
        // The blocked flag must be set even when the user id is missing, so that early exit must
        // not hide it.
        QTest::newRow("verification page without user id")
            << page("<img src='/sorry/image?id=1'>") << "" << true;
        QTest::newRow("no containers")
            << page("<p><a href='/soft1.html'>a</a>免费</p>") << "777" << false;
        QTest::newRow("empty document") << ""
                                        << "777" << false;
        // No '>' ever closes the div tag, so the parser reaches the end of input inside it and
        // creates no container.
        QTest::newRow("garbage") << "<<div class='list_h border'<a href=/soft1.html"
                                 << "777" << false;
    }

    void pagesThatAddNothing()
    {
        QFETCH(QString, html);
        QFETCH(QString, userId);
        QFETCH(bool, blocked);
        ParseOptions options = defaults();
        options.siteUserId = userId;
        HarvestList list;
        const ParseResult result =
            ParseResultPage(HtmlDocument::parse(html, PageUrl), options, list);
        QCOMPARE(result.attempts, 0);
        QCOMPARE(result.blocked, blocked);
        QVERIFY(list.isEmpty());
        // A null document, unlike the parsed empty string above, has no tree at all and must still
        // be accepted.
        QCOMPARE(ParseResultPage(HtmlDocument(), options, list).attempts, 0);
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file. Its name
// follows this file's name, so renaming the file means changing it too.
ZIYUAN_CORE_TEST_MAIN(TestResultPageParser)
#include "test_resultpageparser.moc"
