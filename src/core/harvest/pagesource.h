#pragma once

#include "core/html/htmldocument.h"

struct ParseResult;

// The browser pane as harvesting sees it. The search window adapts its browser to this;
// tests drive harvesting with a scripted set of pages.
class PageSource
{
public:
    virtual ~PageSource() = default;

    // A snapshot of the page shown now, or a null document when there is none.
    virtual HtmlDocument document() = 0;
    // Acts as a user click on the live element that the snapshot's link stands for
    // (found by tag and indexInTag). Returns at once; the page loads meanwhile.
    virtual void click(const HtmlElement& link) = 0;
    // True while a page loads.
    virtual bool isBusy() = 0;
    // Page completions counted since the last reset: a top-level completion adds 2, a
    // frame completion 1.
    virtual int doneCount() = 0;
    virtual void resetDoneCount() = 0;

    // Feedback for the window: status panel 2, panel 3, and the count label after a page
    // was harvested. Defaults do nothing.
    virtual void showStatus(const QString& text) { Q_UNUSED(text); }
    virtual void showDoneCount(int count) { Q_UNUSED(count); }
    virtual void pageHarvested(const ParseResult& result) { Q_UNUSED(result); }
};
