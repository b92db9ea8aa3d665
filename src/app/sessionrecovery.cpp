#include "app/sessionrecovery.h"

#include "core/base/exitsequence.h"
#include "core/base/prompter.h"
#include "core/download/downloadengine.h"
#include "core/harvest/harvestlist.h"
#include "gui/cover/coverwindow.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"

namespace {

// Opens a list file; a file that cannot be used is said and the list starts empty.
template <class Store> void openOrSay(Store& store, const QString& path)
{
    if (store.open(path) != RowStore::Status::Ready)
        Prompt::error(store.message() + QStringLiteral("本次从空列表开始。"));
}

// The program's one recovery; the registry and the exit sequence outlive it.
SessionRecovery* g_recovery = nullptr;

} // namespace

SessionRecovery::SessionRecovery(DownloadEngine& engine) : m_downloads(engine.list())
{
    static const bool registered = [] {
        WindowRegistry::addUnloadListener([](WindowKey key) {
            if (g_recovery)
                g_recovery->windowUnloaded(key);
        });
        // The exit sequence ends the process at once: what is pending goes to the files first.
        ExitSequence::addCleanupStep([] {
            if (g_recovery)
                g_recovery->saveNow();
        });
        return true;
    }();
    Q_UNUSED(registered);
    g_recovery = this;
}

SessionRecovery::~SessionRecovery()
{
    if (g_recovery == this)
        g_recovery = nullptr;
    m_harvest.close(true);
    m_downloads.close(true);
}

void SessionRecovery::offerRestore(CoverWindow& cover)
{
    openOrSay(m_downloads, DownloadSessionStore::windowSessionPath());
    openOrSay(m_harvest, HarvestListStore::windowListPath());
    const int downloads = m_downloads.unfinishedCount();
    const bool restoreDownloads =
        downloads > 0 &&
        Prompt::ask(QStringLiteral("上次有%1项下载未完成，是否恢复？").arg(downloads));
    const int harvested = m_harvest.storedCount();
    const bool restoreHarvest =
        harvested > 0 &&
        Prompt::ask(QStringLiteral("上次的待下载列表有%1条数据，是否恢复？").arg(harvested));

    // The windows load first: a window that loads starts with an empty list.
    if (restoreDownloads) {
        cover.openWorkWindow(WindowKey::Download);
        m_downloads.restore();
    } else {
        m_downloads.startFresh();
    }
    if (restoreHarvest) {
        cover.openWorkWindow(WindowKey::Search);
        m_harvest.restore();
    } else {
        m_harvest.dropStored();
    }
}

void SessionRecovery::followSearchWindow(SearchWindow& window)
{
    m_harvest.attach(window.harvestList());
}

void SessionRecovery::saveNow()
{
    m_downloads.flush();
    m_harvest.flush();
}

void SessionRecovery::windowUnloaded(WindowKey key)
{
    if (key == WindowKey::Download)
        m_downloads.discard();
    else if (key == WindowKey::Search)
        m_harvest.discard();
}
