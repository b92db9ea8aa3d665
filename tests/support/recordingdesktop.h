#pragma once

#include "services/shellhelpers.h"

#include <QStringList>

// Records what the program would open instead of starting desktop programs; installs
// itself for its lifetime.
class RecordingDesktop final : public ShellHelpers::Desktop
{
public:
    RecordingDesktop() { setInstance(this); }
    ~RecordingDesktop() override { setInstance(nullptr); }

    bool openUrl(const QUrl& url) override
    {
        opened << (url.isLocalFile() ? url.toLocalFile() : url.toString());
        return true;
    }
    bool showItemInFolder(const QString& filePath) override
    {
        selected << filePath;
        return canSelect;
    }

    QStringList opened;   // addresses, or local paths of files and folders
    QStringList selected; // files shown selected in their folder
    bool canSelect = true;
};
