/*
 * Turns a result page into rows of the harvest list. ParseResultPage() leaves early for a null
 * document, a verification page or a missing user, then takes the containers of the first layout
 * that fits and reads one item link from each. The digits in the link's address become the article
 * id, and prefix plus id is the row's key. The functions keep no state between calls; what a parse
 * yields is in the list and in the returned result.
 */
#include "core/harvest/resultpageparser.h"

#include "core/base/appconfig.h"
#include "core/harvest/harvestlist.h"

#include <QHash>

namespace ResultPageParser {

namespace {

// The tag's case does not matter, but className must equal the element's whole class text,
// ignoring case. Word order therefore counts, which is why "clearfix list-item" and "list-item
// clearfix" both appear. An empty className matches only elements without a class.
struct ContainerForm
{
    const char* tag;
    const char* className;
};

// Result containers of the site's page layouts, most specific first.
constexpr ContainerForm ContainerForms[] = {
    {"div", "list_h border"},
    {"div", "list_h border list_h_box"},
    {"div", "zl_r_list cf"},
    {"div", "list_h"},
    {"li", "clearfix"},
    {"DIV", "clearfix list-item"},
    {"DIV", "list-item clearfix"},
    {"DIV", "result_line"},
    {"li", ""},
};

// Exact compares the whole class text, not single class words. Otherwise any substring will do, so
// "list_h" also matches "list_h border".
bool classMatches(const HtmlElement& element, const QString& classText, bool exact)
{
    const QString className = element.className().trimmed();
    return exact ? className.compare(classText, Qt::CaseInsensitive) == 0
                 : className.contains(classText, Qt::CaseInsensitive);
}

QList<HtmlElement> filterByClass(const QList<HtmlElement>& elements, const QString& classText,
                                 bool exact)
{
    QList<HtmlElement> result;
    for (const HtmlElement& element : elements) {
        if (classMatches(element, classText, exact))
            result.append(element);
    }
    return result;
}

// Control characters (and the parser's stand-in for undecodable ones) carry no meaning in a
// title and would leave a blank-looking row.
QString withoutControlCharacters(QString text)
{
    const qsizetype before = text.size();
    text.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
    });
    // Taking out a character at the edge can expose a space behind it, so the text is trimmed
    // again, but only when something was removed.
    return text.size() == before ? text : text.trimmed();
}

struct ItemLink
{
    QString title;
    QString address;
};

// The title attribute is preferred, and the visible text steps in when nothing is left of it, as
// with a title of just "...". Emphasis tags that occur as literal text are cut out after that
// choice, so the returned title can still be empty and callers must check it.
ItemLink readLink(const HtmlElement& link)
{
    ItemLink item;
    QString title = link.title().trimmed();
    title.remove(QStringLiteral("..."));
    title = withoutControlCharacters(title);
    if (title.isEmpty())
        title = withoutControlCharacters(link.innerText().trimmed());
    title.remove(QStringLiteral("<EM>"), Qt::CaseInsensitive);
    title.remove(QStringLiteral("</EM>"), Qt::CaseInsensitive);
    item.title = title;
    item.address = link.href().trimmed().replace(QStringLiteral("&amp;"), QStringLiteral("&"),
                                                 Qt::CaseInsensitive);
    return item;
}

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // Compared with ASCII digits on purpose: QChar::isDigit() would also accept digits of
        // other scripts.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// Takes the last path part up to its first dot and skips leading non-digits: "/down/a123.html"
// gives "a123", then "123". The rest must be all digits, so "12b.html" gives an empty id. Without
// a slash, lastIndexOf() returns -1 and the whole text is used.
QString articleIdFromAddress(const QString& address)
{
    QString last = address.mid(address.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.indexOf(u'.');
    if (dot >= 0)
        last.truncate(dot);
    qsizetype firstDigit = 0;
    while (firstDigit < last.size() && !(last[firstDigit] >= u'0' && last[firstDigit] <= u'9'))
        ++firstDigit;
    const QString id = last.mid(firstDigit);
    return isDigits(id) ? id : QString();
}

QList<HtmlElement> GetElementsByTagAndClass(const HtmlElement& node, const QString& tag,
                                            const QString& classText, bool exact)
{
    if (node.isNull())
        return {};
    return filterByClass(node.getElementsByTagName(tag), classText, exact);
}

QList<HtmlElement> GetElementsByTagAndClass(const HtmlDocument& node, const QString& tag,
                                            const QString& classText, bool exact)
{
    if (node.isNull())
        return {};
    return filterByClass(node.getElementsByTagName(tag), classText, exact);
}

// The first form with a match supplies the whole result, so elements of different layouts are
// never mixed. That makes the order of ContainerForms part of the behaviour: the bare "li" must
// stay last, as a fallback.
QList<HtmlElement> FindResultContainers(const HtmlDocument& document)
{
    // The tries ask for the same few tags again and again: read each tag's elements and
    // their trimmed class names once (large pages hold thousands of them).
    struct Candidates
    {
        QList<HtmlElement> elements;
        QStringList classNames;
    };
    QHash<QString, Candidates> byTag;
    for (const ContainerForm& form : ContainerForms) {
        // Lower-casing lets "div" and "DIV" share one cache entry, so the nine forms need at most
        // two reads of the document.
        const QString tag = QString::fromLatin1(form.tag).toLower();
        auto cached = byTag.find(tag);
        if (cached == byTag.end()) {
            Candidates candidates;
            candidates.elements = document.getElementsByTagName(tag);
            candidates.classNames.reserve(candidates.elements.size());
            for (const HtmlElement& element : std::as_const(candidates.elements))
                candidates.classNames.append(element.className().trimmed());
            cached = byTag.insert(tag, std::move(candidates));
        }
        const QString className = QString::fromLatin1(form.className);
        QList<HtmlElement> found;
        for (qsizetype i = 0; i < cached->elements.size(); ++i) {
            if (cached->classNames[i].compare(className, Qt::CaseInsensitive) == 0)
                found.append(cached->elements[i]);
        }
        if (!found.isEmpty())
            return found;
    }
    return {};
}

ParseResult ParseResultPage(const HtmlDocument& document, const ParseOptions& options,
                            HarvestList& list)
{
    ParseResult result;
    if (document.isNull())
        return result;
    // Tested before the login check, so that a verification page is reported even when no user is
    // logged in.
    if (document.markupContains(VerificationMarker)) {
        result.blocked = true;
        return result;
    }
    // Without a logged-in user every item would be skipped.
    if (options.siteUserId.isEmpty())
        return result;
    const QString prefix = options.downloadPrefix.isEmpty() ? AppConfig::downloadAddressPrefix()
                                                            : options.downloadPrefix;
    for (const HtmlElement& container : FindResultContainers(document)) {
        const QList<HtmlElement> links = container.getElementsByTagName(QStringLiteral("a"));
        if (links.isEmpty())
            continue;
        ItemLink item = readLink(links.at(0));
        // A first link without a title, or with a bare "javascript:" address, is not the item's
        // link, so the second one is tried. That one is not tested the same way, but a bare
        // "javascript:" holds no digits and drops out at the id check.
        if (item.title.isEmpty() || item.address.toLower() == QLatin1String("javascript:")) {
            if (links.size() < 2)
                continue;
            item = readLink(links.at(1));
        }
        const bool free = container.outerHTMLContainsIgnoringLayout(FreeMarker);
        // Removes plain spaces only; other blanks inside the title, such as the full-width space,
        // stay.
        if (options.removeSpaces)
            item.title.remove(u' ');
        if (item.title.isEmpty() || item.address.isEmpty())
            continue;
        const QString id = articleIdFromAddress(item.address);
        if (id.isEmpty())
            continue;
        if (!options.onlyFree || free) {
            // The key is built from the id and not from the link's own address, so two links to
            // the same article under different paths give one key.
            list.addEntry(item.title, prefix + id, item.address, QString(), options.folder);
            // Counted whether or not the list took the entry, which lets the caller tell "no items
            // on the page" from "all listed already".
            ++result.attempts;
        }
    }
    return result;
}

} // namespace ResultPageParser
