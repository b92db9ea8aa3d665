#pragma once

#include <QList>
#include <functional>

class DownloadList;

// Puts finished rows back in the queue: the automatic re-download of the scheduler and
// the re-download commands of the list use these walks. Each returns the rows it picked.
// allowed, when given, further limits the rows taken (the automatic re-download's pauses).
namespace DownloadRequeue {

using Allowed = std::function<bool(int rowId)>;

// The re-queue steps for one row: its file goes, it waits again with empty progress
// texts, a web-page type becomes "xxx" (the next transfer decides afresh; forced for
// "xml" when forceUnknownType), and the next candidate address is tried first.
void requeueRow(DownloadList& list, int rowId, bool forceUnknownType = false);

// Rows that are Failed.
int requeueFailed(DownloadList& list, const Allowed& allowed = {});
// Rows of type htm, html or xml that are Failed or Completed.
int requeueWebPages(DownloadList& list, const Allowed& allowed = {});
// The given rows that are Failed or Completed.
int requeueSelected(DownloadList& list, const QList<int>& rowIds);
// Rows that are Failed, and Completed rows of type htm or html.
int requeueFailedAndWebPages(DownloadList& list);
// Failed or Completed rows whose size and received texts (without ",") are the same
// number and smaller than limit bytes.
int requeueSmallerThan(DownloadList& list, double limit);

} // namespace DownloadRequeue
