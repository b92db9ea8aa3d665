#pragma once

#include <QString>

// What the save-folder chooser decides: the folder harvested files go to, and whether they
// are named after their address instead of their title.
struct SaveFolderChoice
{
    QString folder; // ends with a separator
    bool useAddressFileName = false;
};
