#pragma once

#include "core/download/downloadlist.h"
#include "core/download/downloadoptions.h"
#include "core/download/downloadscheduler.h"
#include "core/download/downloadsession.h"
#include "core/download/paralleltransfer.h"
#include "core/download/singletransfer.h"
#include "core/files/savednaming.h"
#include "core/net/inetcontrol.h"

#include <QObject>

// The download manager without a window: the list, both transfer roads and the scheduler
// that drives them. The download window, harvesting, the command line, the benchmarks and
// the tests all work through one engine; nothing else wires these parts.
class DownloadEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadEngine)

public:
    explicit DownloadEngine(QObject* parent = nullptr);
    ~DownloadEngine() override;

    DownloadList& list() { return m_list; }
    const DownloadList& list() const { return m_list; }
    DownloadScheduler& scheduler() { return m_scheduler; }
    InetControl& inet() { return m_inet; }
    SingleTransfer& single() { return m_single; }
    ParallelTransfer& parallel() { return m_parallel; }
    DownloadSession& session() { return m_session; }

    const DownloadOptions& options() const { return m_options; }
    void setOptions(const DownloadOptions& options) { m_options = options; }

    // Fixes the duplicate rule for the run (the window binds its option buttons instead).
    void setDuplicateRule(DuplicateRule rule);

    // True while a transfer of either road is under way.
    bool transferring() const;

    // Asks whoever shows the list (the download window) to show it; restore un-minimizes.
    void requestShow(bool restore) { emit showRequested(restore); }

signals:
    void showRequested(bool restore);

private:
    DownloadOptions m_options = DownloadOptions::fromSettings();
    DownloadList m_list;
    DownloadSession m_session;
    InetControl m_inet;
    SingleTransfer m_single{m_list, m_session, m_inet};
    ParallelTransfer m_parallel{m_list, m_session};
    DownloadScheduler m_scheduler{m_list, m_session, m_inet, m_single};
};
