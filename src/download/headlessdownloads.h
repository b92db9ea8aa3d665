#pragma once

#include "download/downloadlist.h"
#include "download/downloadscheduler.h"
#include "download/downloadsession.h"
#include "download/inetdownload.h"
#include "download/paralleldownload.h"
#include "download/savednaming.h"
#include "platform/inetcontrol.h"

// The download list with both transfer roads and the scheduler, wired as the download
// window wires them, for running downloads without a window (command line, benchmarks).
struct HeadlessDownloads
{
    DownloadList list;
    DownloadSession session;
    InetControl inet;
    InetDownload single{list, session, inet};
    ParallelDownload parallel{list, session};
    DownloadScheduler scheduler{list, session, inet, single};

    HeadlessDownloads() { parallel.attachTo(scheduler); }

    // The window reads the rule from its option buttons; here it is fixed for the run.
    void setDuplicateRule(DuplicateRule rule)
    {
        scheduler.duplicateRule = [rule] { return rule; };
        single.duplicateRule = scheduler.duplicateRule;
    }
};
