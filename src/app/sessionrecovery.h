#pragma once

#include "core/download/sessionstore.h"
#include "core/harvest/harvestliststore.h"
#include "gui/platform/windowregistry.h"

class CoverWindow;
class DownloadEngine;
class SearchWindow;

// The download list and the search window's harvest list, kept in the data folder while
// their windows are loaded. A normal unload of a window discards its list; a run that ended
// otherwise (killed, crashed, power lost) leaves it, and the next start offers it back.
class SessionRecovery final
{
public:
    explicit SessionRecovery(DownloadEngine& engine);
    // Closes the files; one that holds no rows is deleted.
    ~SessionRecovery();
    SessionRecovery(const SessionRecovery&) = delete;
    SessionRecovery& operator=(const SessionRecovery&) = delete;

    // At start, once the cover shows: asks once for each list that was left, reopens its
    // window with its rows on 是, and keeps both lists from then on.
    void offerRestore(CoverWindow& cover);
    // A new search window: its harvest list is kept from now on.
    void followSearchWindow(SearchWindow& window);
    // Writes what is pending (before the program ends without unloading its windows).
    void saveNow();

private:
    void windowUnloaded(WindowKey key);

    DownloadSessionStore m_downloads;
    HarvestListStore m_harvest;
};
