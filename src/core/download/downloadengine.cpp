#include "core/download/downloadengine.h"

DownloadEngine::DownloadEngine(QObject* parent) : QObject(parent)
{
    m_parallel.attachTo(m_scheduler);
}

DownloadEngine::~DownloadEngine()
{
    m_scheduler.StopAllDownloads();
}

void DownloadEngine::setDuplicateRule(DuplicateRule rule)
{
    m_scheduler.duplicateRule = [rule] { return rule; };
    m_single.duplicateRule = m_scheduler.duplicateRule;
}

bool DownloadEngine::transferring() const
{
    return m_parallel.CountDownloaderControls() > 1 || m_inet.StillExecuting();
}
