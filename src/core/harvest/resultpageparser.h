#pragma once

#include "core/html/htmldocument.h"

#include <QList>
#include <QString>

class HarvestList;

// What parsing reads besides the page: the search window's check boxes and state.
struct ParseOptions
{
    bool removeSpaces = true; // "删除标题中的空格"
    bool onlyFree = true;     // "仅分析下载免费文件"
    QString siteUserId;       // nothing is added while it is empty
    QString folder;           // given to every new row; may be empty
    QString downloadPrefix;   // empty: the configured download address prefix
};

struct ParseResult
{
    int attempts = 0;     // items for which an add was attempted (duplicates included)
    bool blocked = false; // the site's robot-verification page is shown
};

// Reading the result items of one page of the resource site into the harvest list.
namespace ResultPageParser {

// The marker of the site's robot-verification page (compared without regard to case).
inline constexpr QLatin1StringView VerificationMarker{"/sorry/image?id="};
// The text an item's markup holds when it is free (layout characters removed first).
inline const QString FreeMarker = QStringLiteral(">免费<");

// The article id at the end of an address ("/soft12345.html" gives "12345"), or empty.
QString articleIdFromAddress(const QString& address);

// The elements with the tag below node whose class name, trimmed, equals classText
// (exact, ignoring case) or holds it (not exact, ignoring case); document order.
QList<HtmlElement> GetElementsByTagAndClass(const HtmlElement& node, const QString& tag,
                                            const QString& classText, bool exact);
QList<HtmlElement> GetElementsByTagAndClass(const HtmlDocument& node, const QString& tag,
                                            const QString& classText, bool exact);

// The result containers of the page: the first of the nine container forms that matches.
QList<HtmlElement> FindResultContainers(const HtmlDocument& document);

// Adds one row per usable item of the page; a verification page adds nothing.
ParseResult ParseResultPage(const HtmlDocument& document, const ParseOptions& options,
                            HarvestList& list);

} // namespace ResultPageParser
