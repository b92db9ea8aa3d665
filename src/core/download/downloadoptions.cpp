/*
 * Carries the download options between the settings store and a plain value. fromSettings() starts
 * from the member defaults and overwrites the fields that have a stored entry, so the window's own
 * switches keep their defaults.
 */
#include "core/download/downloadoptions.h"

#include "core/base/settingscatalogue.h"
#include "core/net/proxytext.h"

using namespace SettingsCatalogue;

DownloadOptions DownloadOptions::fromSettings()
{
    DownloadOptions options;
    // A stored number other than 1 selects method 2, so 0 or 7 also gives the parallel slots.
    options.method = readWholeNumber(DownloadMethod) == 1 ? 1 : 2;
    options.proxyEnabled = readFlag(ProxyEnabled) == 1;
    options.proxyAddress = readText(ProxyAddress);
    options.proxyPort = readText(ProxyPort);
    options.maxFileSizeMB = readDecimal(MaxFileSizeMB);
    options.duplicateRule = SavedNaming::ruleFromText(readText(DuplicateNamePolicy));
    options.saveFolder = readText(SaveFolder);
    options.promptSaveFolderOnHarvest = readFlag(PromptSaveFolderOnHarvest) == 1;
    return options;
}

void DownloadOptions::store() const
{
    writeNumber(DownloadMethod, method);
    write(ProxyEnabled, proxyEnabled ? QStringLiteral("1") : QStringLiteral("0"));
    // The address passes through withoutLogin() on its way out, so a later fromSettings() may
    // return a different text from the one held here.
    write(ProxyAddress, ProxyText::withoutLogin(proxyAddress));
    write(ProxyPort, proxyPort);
    writeNumber(MaxFileSizeMB, maxFileSizeMB);
    write(DuplicateNamePolicy, SavedNaming::captionOf(duplicateRule));
    write(SaveFolder, saveFolder);
}
