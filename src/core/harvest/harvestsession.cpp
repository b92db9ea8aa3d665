/*
 * Walks through result pages and hands their snapshots to the parser. addAllPages() repeats
 * nextPage(), which harvests the shown page, finds and clicks the next link, polls until the page
 * has loaded and then waits the delay. These waits turn the message loop, so the flags and the
 * delay text can change in the middle of a call. The caller must set addAllStop to false before a
 * run, or the run ends at once as Stopped. A page is harvested several times, which works because
 * addresses are unique in the list.
 */
#include "core/harvest/harvestsession.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/pagesource.h"

#include <cmath>

namespace {

double secondsSince(qint64 startMs)
{
    return double(Clock::instance().monotonicMs() - startMs) / 1000.0;
}

// Lets pending events through once, without waiting for more.
void processPendingEvents()
{
    MessageLoop::turn(0);
}

// The whole text must match after cleaning. A label broken by "\r\n" between its characters still
// counts, while "下一页 >" does not.
bool isNextPageText(const HtmlElement& link)
{
    QString text = link.innerText().toLower().trimmed();
    text.remove(QStringLiteral("\r\n"));
    text = text.trimmed();
    return text == QStringLiteral("下页") || text == QStringLiteral("下一页");
}

} // namespace

HarvestSession::HarvestSession(HarvestList& list) : m_list(list)
{
}

ParseResult HarvestSession::addPageEntries(const HtmlDocument& document, const QString& folder)
{
    ParseOptions options;
    options.removeSpaces = removeSpaces;
    options.onlyFree = onlyFree;
    options.siteUserId = siteUserId;
    options.folder = folder;
    const ParseResult result = ResultPageParser::ParseResultPage(document, options, m_list);
    // The flag is only raised here, never lowered, so a later clean page does not hide the
    // verification page; addAllPages() clears it when a run starts.
    if (result.blocked)
        pageBlocked = true;
    return result;
}

ParseResult HarvestSession::harvestShownPage(PageSource& source, const QString& folder)
{
    ParseResult result;
    harvestSnapshot(source, folder, &result);
    return result;
}

HtmlDocument HarvestSession::harvestSnapshot(PageSource& source, const QString& folder,
                                             ParseResult* result)
{
    const HtmlDocument document = source.document();
    const ParseResult parsed = addPageEntries(document, folder);
    source.pageHarvested(parsed);
    if (result)
        *result = parsed;
    return document;
}

HtmlElement HarvestSession::findNextPageLink(const HtmlDocument& document)
{
    for (const HtmlElement& link : document.getElementsByTagName(QStringLiteral("a"))) {
        if (link.className().toLower() != QLatin1String("disabled") && isNextPageText(link))
            return link;
    }
    return {};
}

bool HarvestSession::nextPage(PageSource& source, const QString& folder)
{
    // Records why the run ends and returns false, so that every failing exit leaves a reason for
    // lastEnd().
    auto endWith = [&](AddAllEnd end) {
        m_lastEnd = end;
        return false;
    };
    // The snapshot just harvested is the page to look at: taking another costs a page read.
    const HtmlDocument document = harvestSnapshot(source, folder);
    if (document.isNull())
        return endWith(AddAllEnd::NoDocument);

    HtmlElement link = findNextPageLink(document);
    if (!link.isNull()) {
        const QString address = link.href();
        // A new address sets the counter to 0 and each repeat adds 1. With MaxSameNextLink at 5,
        // the sixth sighting in a row ends the run. Both values live in the session, so the count
        // carries over from call to call.
        if (address != lastNextAddress) {
            sameNextCount = 0;
            lastNextAddress = address;
        } else {
            ++sameNextCount;
        }
        if (sameNextCount >= MaxSameNextLink) {
            sameNextCount = 0;
            harvestShownPage(source, folder);
            return endWith(AddAllEnd::RepeatedLink);
        }
    } else {
        // Without a next link the page number decides: "&pn=3" looks for a link with the text "4".
        // This covers pages 1 to 9; 0 (unreadable) and 10 or more count as the last page.
        const int page = pageNumberFromAddress(document.URL());
        if (page > 0 && page < 10)
            link = linkForPageNumber(document, QString::number(page + 1));
    }
    if (link.isNull())
        return endWith(AddAllEnd::LastPage);

    const qint64 started = Clock::instance().monotonicMs();
    // Reset before the click, so that the completions counted from here on belong to the new page.
    source.resetDoneCount();
    source.showStatus(OpeningNextPageText);
    source.showDoneCount(0);
    source.click(link);
    processPendingEvents();
    for (;;) {
        source.showDoneCount(source.doneCount());
        processPendingEvents();
        // Not being busy is not enough, as loading may not have begun yet. A top-level completion
        // adds 2 and passes, while a single frame completion adds 1 and does not.
        if (!source.isBusy() && source.doneCount() > 1)
            break;
        // Checked only while the page is not ready, so a page that has just loaded wins over the
        // timeout. If several reasons hold at once, a stop is reported before a block, and a block
        // before a timeout.
        if (secondsSince(started) > LoadTimeoutSeconds || addAllStop || pageBlocked) {
            harvestShownPage(source, folder);
            return endWith(addAllStop    ? AddAllEnd::Stopped
                           : pageBlocked ? AddAllEnd::Blocked
                                         : AddAllEnd::LoadTimeout);
        }
        MessageLoop::turn();
    }
    if (!waitDelay()) {
        harvestShownPage(source, folder);
        return endWith(AddAllEnd::DelayFailed);
    }
    harvestShownPage(source, folder);
    return true;
}

// The text is parsed again on each pass, so a new choice takes effect during the wait. " 3 " waits
// three seconds and "0" returns at once; "1.5", an empty text or an unset delayText gives false.
bool HarvestSession::waitDelay()
{
    const qint64 started = Clock::instance().monotonicMs();
    for (;;) {
        processPendingEvents();
        bool whole = false;
        const int seconds = delayText ? delayText().trimmed().toInt(&whole) : 0;
        if (!whole)
            return false;
        if (secondsSince(started) >= seconds || addAllStop)
            return true;
        MessageLoop::turn();
    }
}

AddAllEnd HarvestSession::addAllPages(PageSource& source, const QString& folder)
{
    pageBlocked = false;
    AddAllEnd end = AddAllEnd::Stopped;
    for (;;) {
        processPendingEvents();
        if (addAllStop || pageBlocked) {
            end = pageBlocked ? AddAllEnd::Blocked : AddAllEnd::Stopped;
            break;
        }
        if (!nextPage(source, folder)) {
            // The block outranks the reason from nextPage(): a verification page without a next
            // link would otherwise be reported as the last page.
            end = pageBlocked ? AddAllEnd::Blocked : m_lastEnd;
            break;
        }
        harvestShownPage(source, folder);
        processPendingEvents();
    }
    harvestShownPage(source, folder);
    // Marks the run as over for whoever reads the flag. m_lastEnd is set as well, because a stop
    // seen at the top of the loop never passes through nextPage().
    addAllStop = true;
    m_lastEnd = end;
    return end;
}

// The order matters: a blocked page and a missing login also leave attempts at 0, so they must be
// told apart before "no items". Attempts above 0 with nothing added means that the list already
// had them all.
QString HarvestSession::pageAnswer(const ParseResult& result, int added, bool loggedIn)
{
    if (result.blocked)
        return QStringLiteral("遇到网站的验证页面，未加入任何条目");
    if (!loggedIn)
        return QStringLiteral("未登录，未加入任何条目");
    if (result.attempts == 0)
        return QStringLiteral("本页没有可加入的条目");
    if (added == 0)
        return QStringLiteral("本页的条目都已在列表中，未加入新条目");
    return QStringLiteral("本页加入 %1 条").arg(added);
}

QString HarvestSession::addAllAnswer(AddAllEnd end, int added, bool loggedIn)
{
    QString why;
    switch (end) {
    case AddAllEnd::LastPage:
        why = QStringLiteral("已到最后一页");
        break;
    case AddAllEnd::Stopped:
        why = QStringLiteral("已停止加入全部");
        break;
    case AddAllEnd::Blocked:
        why = QStringLiteral("遇到网站的验证页面，已停止");
        break;
    case AddAllEnd::RepeatedLink:
        why = QStringLiteral("下一页的链接不再变化，已停止");
        break;
    case AddAllEnd::LoadTimeout:
        why = QStringLiteral("下一页 %1 秒内没有打开，已停止").arg(LoadTimeoutSeconds);
        break;
    case AddAllEnd::DelayFailed:
        why = QStringLiteral("限速延时不是整数，已停止");
        break;
    case AddAllEnd::NoDocument:
        why = QStringLiteral("浏览器中没有网页，已停止");
        break;
    }
    if (!loggedIn)
        return why + QStringLiteral("：未登录，未加入任何条目");
    // arg() fills only this second literal, before the two parts are joined.
    return why + QStringLiteral("，共加入 %1 条").arg(added);
}

// For "&pn=3&x=1" the text after the marker is "3&x=1", cut at the ampersand to "3". Reading it as
// a double lets "3.7" give 3 and huge numbers be capped; casting a double beyond int's range would
// be undefined.
int HarvestSession::pageNumberFromAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QStringLiteral("&pn="), 0, Qt::CaseInsensitive);
    QString number = QStringLiteral("1");
    if (at >= 0) {
        number = address.mid(at + 4);
        const qsizetype amp = number.indexOf(u'&');
        if (amp >= 0)
            number.truncate(amp);
    }
    bool ok = false;
    const double value = number.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return 0;
    // Page numbers beyond int only need to read as "not a small page".
    return value >= 2147483647.0 ? 2147483647 : int(value);
}

// Only the first block is searched, and the whole link text must be equal, so "1" does not pick
// "10".
HtmlElement HarvestSession::linkForPageNumber(const HtmlDocument& document, const QString& pageText)
{
    const QList<HtmlElement> blocks = ResultPageParser::GetElementsByTagAndClass(
        document, QStringLiteral("div"), QStringLiteral("so_digg"), true);
    if (blocks.isEmpty())
        return {};
    for (const HtmlElement& link : blocks.first().getElementsByTagName(QStringLiteral("a"))) {
        if (link.innerText().trimmed() == pageText)
            return link;
    }
    return {};
}
