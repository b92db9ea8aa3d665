/*
 * Checks that parsed HTML is searched, read and serialised as a browser would do it. Each test
 * parses a string into an HtmlDocument, reaches elements by tag or id, and compares their text,
 * attributes, resolved addresses or markup. Document and element handles share the parsed tree, so
 * a change through one copy shows in another and an element stays usable after its document handle
 * is gone. Null handles give empty answers instead of failing. The last tests feed broken, very
 * deep and very large markup to check that parsing ends and loses no links.
 */
#include "core/html/htmldocument.h"
#include "support/testenvironment.h"

namespace {

// Gives one entry per element in list order, so comparing the result checks number and order as
// well as identity.
QStringList idsOf(const QList<HtmlElement>& elements)
{
    QStringList ids;
    for (const HtmlElement& element : elements)
        ids.append(element.id());
    return ids;
}

// Has a directory, a file name and a query, so that relative, root-relative and empty hrefs each
// resolve to a different address.
const QString PageUrl = QStringLiteral("http://site.test/search/list.html?kw=x");

} // namespace

// Tests that check href() on a real element pass PageUrl to parse(), since a relative href needs a
// base. Others may leave it out.
class TestHtmlDocument : public QObject
{
    Q_OBJECT

private slots:
    void getElementsByTagName_documentOrderAnyCase_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("scopeId"); // empty: the document
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("ids");
        // a1 and a2 lie at different places below d1, and a3 lies outside it, written in upper
        // case. The ids are numbered in document order.
        const QString nested = QStringLiteral(
            "<div id=d1><div id=d2><a id=a1>x</a></div><p id=p1><a id=a2>y</a></p></div>"
            "<div id=d3><A id=a3 HREF=z>z</A></div>");
        QTest::newRow("document, nested in order") << nested << ""
                                                   << "div" << QStringList{"d1", "d2", "d3"};
        QTest::newRow("upper-case tag asked") << nested << ""
                                              << "DIV" << QStringList{"d1", "d2", "d3"};
        QTest::newRow("upper-case tag in markup") << nested << ""
                                                  << "a" << QStringList{"a1", "a2", "a3"};
        QTest::newRow("scoped to an element") << nested << "d1"
                                              << "a" << QStringList{"a1", "a2"};
        // d1 is a div itself, but a search from an element covers only what is below it, so d2 is
        // the only result.
        QTest::newRow("element excludes itself") << nested << "d1"
                                                 << "div" << QStringList{"d2"};
        QTest::newRow("star in scope") << nested << "d2"
                                       << "*" << QStringList{"a1"};
        QTest::newRow("absent tag") << nested << ""
                                    << "table" << QStringList{};
        // A made-up tag name must be matched by its text, without regard to case, just like the
        // standard ones.
        QTest::newRow("unknown tag") << "<x-item id=u1><x-item id=u2></x-item></x-item>"
                                     << ""
                                     << "X-ITEM" << QStringList{"u1", "u2"};
        // By the HTML standard the contents of a template live in a separate fragment, so t1 is
        // not part of the document.
        QTest::newRow("template contents are not elements")
            << "<template><a id=t1></a></template><a id=a9></a>"
            << ""
            << "a" << QStringList{"a9"};
    }

    void getElementsByTagName_documentOrderAnyCase()
    {
        QFETCH(QString, html);
        QFETCH(QString, scopeId);
        QFETCH(QString, tag);
        QFETCH(QStringList, ids);
        const HtmlDocument doc = HtmlDocument::parse(html, PageUrl);
        // An unknown scopeId would give a null element and so an empty list. In a row that expects
        // no ids, a mistyped scope would go unnoticed.
        const QList<HtmlElement> found =
            scopeId.isEmpty() ? doc.getElementsByTagName(tag)
                              : doc.getElementById(scopeId).getElementsByTagName(tag);
        QCOMPARE(idsOf(found), ids);
    }

    void indexInTag_countsSameTagInDocumentOrder()
    {
        const HtmlDocument doc = HtmlDocument::parse(QStringLiteral(
            "<a id=a0></a><div id=d0><a id=a1></a><div id=d1><a id=a2></a></div></div>"));
        const QList<HtmlElement> links = doc.getElementById("d0").getElementsByTagName("a");
        QCOMPARE(links.size(), 2);
        // The index is zero-based and counts through the whole document, not the scope searched:
        // a0 stands before d0, so a1 has index 1 although it is first in this list.
        QCOMPARE(links[0].indexInTag(), 1);
        QCOMPARE(links[1].indexInTag(), 2);
        QCOMPARE(doc.getElementById("d1").indexInTag(), 1);
        // Tag names come back in upper case, however the markup wrote them.
        QCOMPARE(links[1].tagName(), QStringLiteral("A"));
    }

    void elementAccessors_giveAttributeTexts()
    {
        const HtmlDocument doc = HtmlDocument::parse(
            QStringLiteral("<div id=x CLASS=' list_h border ' Title='T &amp; U' data-k=v>a</div>"));
        const HtmlElement div = doc.getElementById("x");
        // The outer spaces are kept. Callers that compare whole class names have to trim first.
        QCOMPARE(div.className(), QStringLiteral(" list_h border "));
        QCOMPARE(div.title(), QStringLiteral("T & U"));
        QCOMPARE(div.attribute("DATA-K"), QStringLiteral("v"));
        QVERIFY(div.hasAttribute("class"));
        QVERIFY(!div.hasAttribute("href"));
        // A missing attribute reads like an empty one in this compare; hasAttribute is the way to
        // tell them apart.
        QCOMPARE(div.attribute("missing"), QString());
        // The markup has no body tag. The parser adds html and body itself, so even a top-level
        // element has a parent.
        QCOMPARE(div.parentElement().tagName(), QStringLiteral("BODY"));
        QVERIFY(doc.getElementById("nope").isNull());
        // An empty id must not match the elements that have no id.
        QVERIFY(doc.getElementById("").isNull());
    }

    void children_areDirectElementChildren()
    {
        const HtmlDocument doc = HtmlDocument::parse(
            QStringLiteral("<ul id=u><li id=l1><b id=b>x</b></li>text<li id=l2></li></ul>"));
        // The text between the items is no element, and b is a grandchild, so neither is listed.
        QCOMPARE(idsOf(doc.getElementById("u").children()), (QStringList{"l1", "l2"}));
        QVERIFY(doc.getElementById("l2").children().isEmpty());
        QCOMPARE(doc.documentElement().tagName(), QStringLiteral("HTML"));
    }

    void innerText_collapsesLikeABrowser_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("white space runs") << " a  \t b\n c "
                                          << "a b c";
        QTest::newRow("inline elements join") << "<em>下</em>一<b>页</b>"
                                              << "下一页";
        // The space after "a" and the one that starts the span are in different text nodes, yet
        // they collapse into one. Collapsing therefore has to carry its state across element
        // borders.
        QTest::newRow("spaces around inline") << "a <span> b </span> c"
                                              << "a b c";
        QTest::newRow("blocks break lines") << "<div>a</div><div>b</div>"
                                            << "a\nb";
        // Two divs end after "a", but their line breaks merge into one.
        QTest::newRow("nested blocks merge breaks") << "<div><div>a</div></div><div>b</div>"
                                                    << "a\nb";
        // Paragraphs are set apart by a blank line, hence two breaks, with none before the first
        // or after the last.
        QTest::newRow("paragraphs") << "<p>a</p><p>b</p>"
                                    << "a\n\nb";
        QTest::newRow("br") << "a<br>b"
                            << "a\nb";
        QTest::newRow("space after br dropped") << "a<br> b"
                                                << "a\nb";
        QTest::newRow("script and style hidden") << "a<script>var x=1;</script><style>p{}</style>b"
                                                 << "ab";
        QTest::newRow("pre keeps spaces") << "<pre>a  b</pre>"
                                          << "a  b";
        // The tab stands only between cells, so there is none after "b".
        QTest::newRow("cells tab separated") << "<table><tr><td>a</td><td>b</td></tr></table>"
                                             << "a\tb";
        // The no-break space is not white space for collapsing and stays in the text as U+00A0.
        QTest::newRow("entities decoded") << "a&nbsp;&amp;b" << QString::fromUtf8("a\u00a0&b");
        QTest::newRow("empty") << ""
                               << "";
    }

    void innerText_collapsesLikeABrowser()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        // The wrapper gives each fragment a known element to read from. Its own start and end must
        // add no line breaks to the result.
        const HtmlDocument doc =
            HtmlDocument::parse(QStringLiteral("<div id=root>") + html + QStringLiteral("</div>"));
        QCOMPARE(doc.getElementById("root").innerText(), expected);
    }

    void outerHTML_isTheBrowsersSerialization_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // The div start tag closes the open p, so the div is serialised alone. Attribute values
        // get double quotes even if the markup had none.
        QTest::newRow("closed") << "<p>x<div id=a class=c>t<b>u</b></div>y"
                                << "a"
                                << "<div id=\"a\" class=\"c\">t<b>u</b></div>";
        // The second li ends the first one, and the missing end tag is written out.
        QTest::newRow("implied end") << "<ul><li id=a>one<li>two</ul>"
                                     << "a"
                                     << "<li id=\"a\">one</li>";
        QTest::newRow("unclosed at end") << "<div id=a>tail"
                                         << "a"
                                         << "<div id=\"a\">tail</div>";
        // A void element has no end tag and no content, so "after" stays outside. Tag and
        // attribute names come out in lower case.
        QTest::newRow("void") << "<IMG id=a SRC=x>after"
                              << "a"
                              << "<img id=\"a\" src=\"x\">";
        QTest::newRow("chinese") << "<span id=a>免费</span>"
                                 << "a"
                                 << "<span id=\"a\">免费</span>";
        // References are decoded while parsing, and only what must be escaped is escaped again:
        // '&' and '<' return as references, while the two Chinese characters and '©' stay plain.
        QTest::newRow("character references decoded")
            << "<span id=a>&#20813;&#x8D39;&amp;&lt;&copy;</span>"
            << "a"
            << "<span id=\"a\">免费&amp;&lt;©</span>";
        // Escaping depends on the place: a double quote becomes &quot; in an attribute value but
        // stays as it is in text, where U+00A0 is written as &nbsp;.
        QTest::newRow("no-break space and quotes")
            << "<span id=a title='say \"hi\" &amp; go'>a&nbsp;b\"</span>"
            << "a"
            << "<span id=\"a\" title=\"say &quot;hi&quot; &amp; go\">a&nbsp;b\"</span>";
        // Script content is raw text. Escaping its '<' and '&' would change the code.
        QTest::newRow("script text as it is")
            << "<div id=a><script>if (a < b && c) x();</script></div>"
            << "a"
            << "<div id=\"a\"><script>if (a < b && c) x();</script></div>";
        QTest::newRow("comment") << "<div id=a><!-- note --></div>"
                                 << "a"
                                 << "<div id=\"a\"><!-- note --></div>";
    }

    void outerHTML_isTheBrowsersSerialization()
    {
        QFETCH(QString, html);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(HtmlDocument::parse(html).getElementById(id).outerHTML(), expected);
    }

    void href_resolvedAgainstPage_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative path") << "<a id=a href='soft123.html'>"
                                       << "http://site.test/search/soft123.html";
        // The reference is decoded before the address is resolved, so the query has a plain '&'.
        QTest::newRow("root path") << "<a id=a href='/s?kw=1&amp;pn=2'>"
                                   << "http://site.test/s?kw=1&pn=2";
        QTest::newRow("absolute") << "<a id=a href='https://other.test/x/1.html'>"
                                  << "https://other.test/x/1.html";
        QTest::newRow("javascript colon") << "<a id=a href='javascript:'>"
                                          << "javascript:";
        // Spaces around the value are dropped. A script address has nothing to resolve and is
        // returned otherwise unchanged.
        QTest::newRow("javascript void") << "<a id=a href=' javascript:void(0) '>"
                                         << "javascript:void(0)";
        QTest::newRow("no href") << "<a id=a>x</a>"
                                 << "";
        // An empty href means the page itself, query included, unlike a missing href, which gives
        // an empty string.
        QTest::newRow("empty href") << "<a id=a href=''>x</a>" << PageUrl;
        // A base element takes precedence over the page address, so "7.html" lands in its /d/
        // directory.
        QTest::newRow("base element") << "<base href='http://b.test/d/'><a id=a href='7.html'>"
                                      << "http://b.test/d/7.html";
    }

    void href_resolvedAgainstPage()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(HtmlDocument::parse(html, PageUrl).getElementById("a").href(), expected);
    }

    // The search text is ">免费<", so the word must fill the space between two tags once layout
    // characters are ignored.
    void outerHTMLContainsIgnoringLayout_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain") << "<span>免费</span>" << true;
        QTest::newRow("spaces and line breaks") << "<span>\r\n  免费 \n</span>" << true;
        QTest::newRow("no-break spaces")
            << QString("<span>&nbsp;免费") + QChar(0xa0) + "</span>" << true;
        QTest::newRow("tab and nul") << QString("<span>\t免费") + QChar(0) + "</span>" << true;
        // Parsing leaves the visible text "&nbsp;" here, which is no space. Dropping it as layout
        // would wrongly produce a match.
        QTest::newRow("text that reads like a reference stays text")
            << "<span>&amp;nbsp;免费</span>" << false;
        QTest::newRow("references of the marker") << "<span>&#20813;&#36153;</span>" << true;
        // The word is followed by more text instead of '<', so it doesn't count.
        QTest::newRow("other text inside") << "<span>免费下载</span>" << false;
        QTest::newRow("absent") << "<span>付费</span>" << false;
    }

    void outerHTMLContainsIgnoringLayout()
    {
        QFETCH(QString, html);
        QFETCH(bool, found);
        const HtmlDocument doc =
            HtmlDocument::parse(QStringLiteral("<div id=c>") + html + QStringLiteral("</div>"));
        QCOMPARE(doc.getElementById("c").outerHTMLContainsIgnoringLayout(QStringLiteral(">免费<")),
                 found);
    }

    void markupContains_ignoresAsciiCase()
    {
        const HtmlDocument doc =
            HtmlDocument::parse(QStringLiteral("<img src='/SORRY/Image?ID=5'>"), PageUrl);
        QVERIFY(doc.markupContains(QLatin1StringView("/sorry/image?id=")));
        // Differs from the markup only in the final digit, which shows that the whole search text
        // is compared.
        QVERIFY(!doc.markupContains(QLatin1StringView("/sorry/image?id=6")));
        QVERIFY(!HtmlDocument().markupContains(QLatin1StringView("x")));
    }

    void documentFields_keepUrlAndCookie()
    {
        HtmlDocument doc = HtmlDocument::parse(QStringLiteral("<p>x"), PageUrl);
        QCOMPARE(doc.URL(), PageUrl);
        QCOMPARE(doc.cookie(), QString());
        HtmlDocument copy = doc;
        copy.setCookie(QStringLiteral("a=1; b=2"));
        // The cookie was set on the copy and is read from the original: copying a document copies
        // a handle, not its contents.
        QCOMPARE(doc.cookie(), QStringLiteral("a=1; b=2"));
    }

    void elements_outliveTheirDocumentHandle()
    {
        // Declared outside the block so that it survives the document handle. The href check needs
        // the page address to be kept alive too, not just the tree.
        HtmlElement link;
        {
            const HtmlDocument doc = HtmlDocument::parse(
                QStringLiteral("<a id=a href='/x' title='kept'>text</a>"), PageUrl);
            link = doc.getElementById("a");
        }
        QCOMPARE(link.title(), QStringLiteral("kept"));
        QCOMPARE(link.href(), QStringLiteral("http://site.test/x"));
        QCOMPARE(link.innerText(), QStringLiteral("text"));
    }

    void nothing_answersEmpty()
    {
        const HtmlDocument none;
        QVERIFY(none.documentElement().isNull());
        QVERIFY(none.getElementsByTagName("a").isEmpty());
        QVERIFY(none.getElementById("a").isNull());
        const HtmlElement nothing;
        QCOMPARE(nothing.innerText(), QString());
        QCOMPARE(nothing.outerHTML(), QString());
        QCOMPARE(nothing.href(), QString());
        // Zero would be a valid index, so a null element answers -1.
        QCOMPARE(nothing.indexInTag(), -1);
        QVERIFY(nothing.getElementsByTagName("a").isEmpty());
        QVERIFY(nothing.children().isEmpty());
        QVERIFY(nothing.parentElement().isNull());
    }

    void badMarkup_parsesWithoutCrash_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("links");
        QTest::newRow("empty") << "" << 0;
        // The input ends inside the last '<a', so that tag is never completed and gives no link.
        QTest::newRow("only brackets") << "<<<>>></></<a" << 0;
        // The single quote is never closed. It swallows the rest of the input, and the tag is
        // dropped.
        QTest::newRow("unclosed attributes") << "<a href='x title=\"y>z" << 0;
        // The second link start closes the first link, which is still open around the inner div.
        // That leaves the first link, its copy inside the div and the new one.
        QTest::newRow("unclosed link")
            << "<div><a href=x>one<div><a>two" << 3; // a reopened link, as browsers do
        // '</b>' also ends the link inside it, and the text "y" opens that link again. With the
        // last link this makes three.
        QTest::newRow("misnested") << "<b><a href=1><i>x</b>y</a></i><a>z</a>" << 3;
        QTest::newRow("control bytes")
            << QString("<a>") + QChar(1) + QChar(0) + QChar(0xfffe) + "</a>" << 1;
        // Half of a surrogate pair has no valid UTF-8 form, so any conversion of the input has to
        // cope with it.
        QTest::newRow("lone surrogate") << QString("<a>") + QChar(0xd800) + "</a>" << 1;
        QTest::newRow("deep nesting") << QString("<div>").repeated(5000) + "<a>x</a>" << 1;
        // Links can't nest: each start tag closes the link before it, so the count equals the
        // number of tags.
        QTest::newRow("unclosed links") << QString("<a href=x>y").repeated(3000) << 3000;
    }

    void badMarkup_parsesWithoutCrash()
    {
        QFETCH(QString, html);
        QFETCH(int, links);
        const HtmlDocument doc = HtmlDocument::parse(html, PageUrl);
        // Even empty input gets an html element from the parser. Only a document that was never
        // parsed has none.
        QVERIFY(!doc.documentElement().isNull());
        const QList<HtmlElement> found = doc.getElementsByTagName("a");
        QCOMPARE(found.size(), links);
        // The results are not compared; the calls only have to return on damaged trees. The one
        // after the loop walks the whole tree, including the 5000 nested divs.
        for (const HtmlElement& link : found) {
            link.innerText();
            link.outerHTML();
            link.href();
        }
        doc.documentElement().innerText();
    }

    void deepMarkup_keptToTheBrowsersDepth_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("nested blocks") << "<div>"
                                       << "</div>";
        QTest::newRow("unclosed inline elements") << "<span>"
                                                  << "";
        QTest::newRow("unclosed formatting elements") << "<b>"
                                                      << "";
        // The HTML standard keeps at most three identical formatting elements open for reopening.
        // A different class on each one gets past that limit and makes the parser's list grow.
        QTest::newRow("formatting elements apart") << "<i class=%1>"
                                                   << "";
    }

    void deepMarkup_keptToTheBrowsersDepth()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        // 100,000 levels (over 1 MB of markup): the parser would need minutes without a limit.
        QString html = QStringLiteral("<html><body><p id=top>");
        // Only the pattern with a marker goes through arg(), which would log a warning for every
        // call on a string without one.
        for (int i = 0; i < 100000; ++i)
            html += open.contains(QLatin1String("%1")) ? open.arg(i) : open;
        html += QStringLiteral("<a id=deep href=/x>deep &amp; free</a>");
        // With the depth limited, there are far more end tags than open elements. The surplus must
        // not disturb the link that follows.
        html += close.repeated(100000);
        html += QStringLiteral("<a id=after href=/y>after</a></body></html>");
        const HtmlDocument doc = HtmlDocument::parse(html, PageUrl);

        // Elements beyond the depth are kept as siblings, with their text and what follows.
        QCOMPARE(doc.getElementById(QStringLiteral("deep")).href(),
                 QStringLiteral("http://site.test/x"));
        QCOMPARE(doc.getElementById(QStringLiteral("deep")).innerText(),
                 QStringLiteral("deep & free"));
        QCOMPARE(doc.getElementById(QStringLiteral("after")).href(),
                 QStringLiteral("http://site.test/y"));
        int depth = 0;
        // Climbs from the last element in document order to the root, counting both. last() is
        // safe to call because a parsed document always has at least its html element.
        for (HtmlElement e = doc.getElementsByTagName(QStringLiteral("*")).last(); !e.isNull();
             e = e.parentElement())
            ++depth;
        QVERIFY(depth <= 520);
    }

    void largePage_allElementsFound()
    {
        QString html = QStringLiteral("<html><body>");
        // A single arg() call replaces both %1 markers, so the address and the title carry the
        // same number.
        for (int i = 0; i < 20000; ++i)
            html +=
                QStringLiteral("<div class=item><a href='/soft%1.html'>标题 %1</a></div>").arg(i);
        const HtmlDocument doc = HtmlDocument::parse(html, PageUrl);
        const QList<HtmlElement> links = doc.getElementsByTagName("a");
        QCOMPARE(links.size(), 20000);
        QCOMPARE(links.last().href(), QStringLiteral("http://site.test/soft19999.html"));
        // Being zero-based, the index of the last of 20000 links is 19999.
        QCOMPARE(links.last().indexInTag(), 19999);
    }
};

// Has to follow the class it names. The moc include below supplies the meta-object data through
// which Qt Test finds the slots.
ZIYUAN_CORE_TEST_MAIN(TestHtmlDocument)
#include "test_htmldocument.moc"
