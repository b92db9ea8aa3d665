#pragma once

#include <QList>

class DownloadList;

// Puts finished rows back in the queue: the automatic re-download of the scheduler and
// the re-download commands of the list use these walks. Each returns the rows it picked.
namespace DownloadRequeue {

// The re-queue steps for one row: its file goes, it waits again with empty progress
// texts, a web-page type becomes "xxx" (the next transfer decides afresh; forced for
// "xml" when forceUnknownType), and the next candidate address is tried first.
void requeueRow(DownloadList& list, int position, bool forceUnknownType = false);

// Rows that are Failed.
int requeueFailed(DownloadList& list);
// Rows of type htm, html or xml that are Failed or Completed.
int requeueWebPages(DownloadList& list);
// The given positions (1-based) whose rows are Failed or Completed.
int requeueSelected(DownloadList& list, const QList<int>& positions);
// Rows that are Failed, and Completed rows of type htm or html.
int requeueFailedAndWebPages(DownloadList& list);
// Failed or Completed rows whose size and received texts (without ",") are the same
// number and smaller than limit bytes.
int requeueSmallerThan(DownloadList& list, double limit);

} // namespace DownloadRequeue
