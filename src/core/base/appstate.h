#pragma once

#include <QString>

// Process-wide values shared by the windows. Everything runs on the one user-interface
// thread, so the record is read and written without locks. Flags hold 0 / -1.
struct AppState
{
    qint16 saveDialogCancelled = 0;
    qint16 useAddressFileName = 0;
    QString saveFolder;
    QString duplicateNamePolicy; // "跳过", "覆盖" or "重命名"
    qint16 proxyEnabled = 0;
    QString proxyAddress;
    QString proxyPort;
    qint16 downloadMethod = 0; // 1 or 2 once the download window has loaded
    QString osDescription;
    QString osBitness; // "32" or "64"
    qint16 promptSaveFolderOnHarvest = 0;
    double maxFileSizeMB = 0;
    QString newestVersion;
    QString ieEmulationName;
};

AppState& appState();
// Back to the zero-filled record (tests).
void resetAppState();
