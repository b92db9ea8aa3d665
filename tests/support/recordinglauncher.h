#pragma once

#include "core/base/desktop.h"

#include <QStringList>

// Records what the desktop would be asked to open instead of starting programs; installed
// for its lifetime.
class RecordingLauncher final
{
public:
    RecordingLauncher()
    {
        Shell::setLauncher([this](Shell::Action action, const QString& target) {
            actions << action;
            if (action == Shell::Action::ShowInFolder) {
                selected << target;
                return canSelect;
            }
            opened << target;
            return true;
        });
    }
    ~RecordingLauncher() { Shell::setLauncher(nullptr); }
    Q_DISABLE_COPY_MOVE(RecordingLauncher)

    QStringList opened;           // addresses, files and folders opened with their handler
    QStringList selected;         // files shown selected in their folder
    QList<Shell::Action> actions; // every request, in order
    bool canSelect = true;
};
