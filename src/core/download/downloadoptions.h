#pragma once

#include "core/files/savednaming.h"

#include <QString>

// How the download engine works, as one value: the stored options (settings store), the
// save-folder choice of this run and the download window's own switches. Whoever changes
// an option hands the engine a new value; nothing reads a global record.
struct DownloadOptions
{
    // Stored options.
    int method = 2; // 1: one file at a time over the transfer control, 2: parallel slots
    bool proxyEnabled = false;
    QString proxyAddress;
    QString proxyPort;
    double maxFileSizeMB = 10;
    DuplicateRule duplicateRule = DuplicateRule::Rename;

    // Where rows without a folder of their own are saved, and whether they are named after
    // their address instead of their title (the save-folder chooser).
    QString saveFolder;
    bool useAddressFileName = false;
    // Harvesting asks for the folder before it starts (the rows then carry it).
    bool promptSaveFolderOnHarvest = true;

    // The download window's switches (not stored, but the thread count).
    int threadCount = 3;
    int pauseSeconds = 0;
    bool autoStart = false;
    bool autoRedownload = false;
    int redownloadWhat = 0; // 0 failed rows, 1 web pages, 2 both
    bool stopOnFailures = false;
    bool sounds = false;
    bool autoLocate = false;
    bool autoLogin = false;

    // The stored options from the settings store, the rest at their defaults.
    static DownloadOptions fromSettings();
    // Writes the stored options (method, proxy, size limit, rule, save folder).
    void store() const;
};
