#pragma once

#include "core/harvest/resultpageparser.h"

#include <QString>
#include <functional>

class HarvestList;
class PageSource;

// How a page-after-page run ended.
enum class AddAllEnd {
    LastPage,     // no next-page link
    Stopped,      // the user asked to stop
    Blocked,      // the site's verification page was met
    RepeatedLink, // the same next-page address six times in a row
    LoadTimeout,  // the next page did not load within LoadTimeoutSeconds
    DelayFailed,  // the delay text is not a whole number
    NoDocument,   // the browser shows no document
};

// The harvesting state of the search window and its operations, without the window:
// harvesting the shown page, opening the next result page and the page-after-page run.
// The window keeps its check boxes, the user id and the rate limit in step with this.
class HarvestSession final
{
public:
    static constexpr int LoadTimeoutSeconds = 60;
    static constexpr int MaxSameNextLink = 5;
    static inline const QString OpeningNextPageText = QStringLiteral("正在打开下一页...");

    explicit HarvestSession(HarvestList& list);

    HarvestList& list() { return m_list; }

    // Options of parsing; siteUserId is the logged-in site user (empty: nothing is added).
    bool removeSpaces = true;
    bool onlyFree = true;
    QString siteUserId;
    // The rate-limit drop-down's current text, re-read on every pass of the delay.
    std::function<QString()> delayText = [] { return QStringLiteral("0"); };

    // Run flags: addAllStop is true when no run is active or a stop was asked for (the
    // window sets it to false when a run starts); pageBlocked is set by a verification page.
    bool addAllStop = true;
    bool pageBlocked = false;
    // Guard against a next-page link that never changes.
    QString lastNextAddress;
    int sameNextCount = 0;

    // Parses the document into the list with the folder; sets pageBlocked on a
    // verification page.
    ParseResult addPageEntries(const HtmlDocument& document, const QString& folder);
    // Harvests the page the source shows now and tells the source.
    ParseResult harvestShownPage(PageSource& source, const QString& folder);

    // Harvests the shown page, opens the next one, waits for it and the delay, harvests it.
    // False when there is no next page or the run must end (lastEnd() says why).
    bool nextPage(PageSource& source, const QString& folder);
    // Waits the delay of delayText() seconds; ends early when addAllStop is set. False when
    // the text is not a whole number.
    bool waitDelay();
    // The page-after-page run: repeats nextPage until it answers false, a stop is asked for or
    // a verification page is met; harvests the last page once more, then leaves addAllStop set.
    AddAllEnd addAllPages(PageSource& source, const QString& folder);
    AddAllEnd lastEnd() const { return m_lastEnd; }

    // What the status bar says after the shown page was harvested: why nothing was added
    // (no login, the verification page, no items, all listed already) or how many rows were.
    static QString pageAnswer(const ParseResult& result, int added, bool loggedIn);
    // What it says when a page-after-page run ended: why, and what the run added.
    static QString addAllAnswer(AddAllEnd end, int added, bool loggedIn);

    // The page number in an address ("&pn=N"; 1 without it); 0 when it cannot be read.
    static int pageNumberFromAddress(const QString& address);
    // The link of the "so_digg" page-number block whose text is the page text, or nothing.
    static HtmlElement linkForPageNumber(const HtmlDocument& document, const QString& pageText);
    // The first usable "下页"/"下一页" link of the document (not class "disabled"), or nothing.
    static HtmlElement findNextPageLink(const HtmlDocument& document);

private:
    HtmlDocument harvestSnapshot(PageSource& source, const QString& folder,
                                 ParseResult* result = nullptr);

    HarvestList& m_list;
    AddAllEnd m_lastEnd = AddAllEnd::LastPage;
};
