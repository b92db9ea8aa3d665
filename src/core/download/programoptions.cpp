/*
 * Carries the program-wide options between the dialog and the places that hold them. current()
 * builds the shown values; save() takes them back, checks the size limit before it writes
 * anything, then fills the settings store, the engine and the browser choice in turn. Only the
 * size limit can refuse a save; a doubtful proxy is reported after everything is stored.
 */
#include "core/download/programoptions.h"

#include "core/base/browseremulation.h"
#include "core/base/prompter.h"
#include "core/base/settingscatalogue.h"
#include "core/base/systemfacts.h"
#include "core/download/downloadengine.h"
#include "core/net/proxytext.h"

#include <QRegularExpression>

using namespace SettingsCatalogue;

namespace {
QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

ProgramOptions ProgramOptions::current(const DownloadOptions& options, const SystemFacts& facts)
{
    ProgramOptions shown;
    shown.downloadMethod = options.method;
    shown.proxyEnabled = options.proxyEnabled;
    shown.proxyAddress = options.proxyAddress;
    shown.proxyPort = options.proxyPort;
    shown.promptSaveFolderOnHarvest = options.promptSaveFolderOnHarvest;
    // Fifteen significant digits show 0.1 as "0.1", without the tail of its binary form.
    shown.maxFileSize = QString::number(options.maxFileSizeMB, 'g', 15);
    shown.ieEmulationName =
        BrowserEmulation::isVersionName(facts.ieEmulationName) ? facts.ieEmulationName : QString();
    return shown;
}

bool ProgramOptions::parseMaxFileSize(const QString& text, double* megabytes)
{
    bool ok = false;
    const double value = SettingsCatalogue::parseDecimal(text, &ok);
    // A negative limit would refuse every file.
    if (!ok || value < 0)
        return false;
    // A null pointer asks for the check alone; on failure the target is left untouched.
    if (megabytes)
        *megabytes = value;
    return true;
}

bool ProgramOptions::proxyLooksUsable(const QString& address, const QString& port)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (address.isEmpty() || address.contains(blank))
        return false;
    bool ok = false;
    const int number = port.toInt(&ok);
    // toInt() alone would also take "+8080", which this pattern refuses. The range then refuses
    // "0" and "65536".
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return ok && digits.match(port).hasMatch() && number >= 1 && number <= 65535;
}

bool ProgramOptions::save(const ProgramOptions& edited, DownloadEngine& engine, SystemFacts& facts)
{
    double maxFileSizeMB = 0;
    if (!parseMaxFileSize(edited.maxFileSize, &maxFileSizeMB)) {
        Prompt::error(SizeNotNumericMessage);
        return false;
    }

    // Works on a copy, so engine options that the dialog doesn't show keep their values when the
    // copy is handed back below.
    DownloadOptions options = engine.options();
    // Any value other than 1 is stored as 2.
    options.method = edited.downloadMethod == 1 ? 1 : 2;
    // An open download window shows one transfer again when method 2 is chosen.
    if (options.method == 2)
        options.threadCount = 1;
    writeNumber(DownloadMethod, options.method);

    options.proxyEnabled = edited.proxyEnabled;
    options.proxyAddress = edited.proxyAddress.trimmed();
    options.proxyPort = edited.proxyPort.trimmed();
    write(ProxyEnabled, flagText(options.proxyEnabled));
    // A proxy login serves this run only; the settings file never holds it.
    ProxyText::rememberLogin(options.proxyAddress, options.proxyPort);
    // Only the stored text loses the login; the engine is handed options.proxyAddress itself.
    write(ProxyAddress, ProxyText::withoutLogin(options.proxyAddress));
    write(ProxyPort, options.proxyPort);

    options.promptSaveFolderOnHarvest = edited.promptSaveFolderOnHarvest;
    write(PromptSaveFolderOnHarvest, flagText(options.promptSaveFolderOnHarvest));

    options.maxFileSizeMB = maxFileSizeMB;
    writeNumber(MaxFileSizeMB, maxFileSizeMB);
    engine.setOptions(options);

    // The facts name the choice as the next start will read it back.
    const bool emulated = BrowserEmulation::isVersionName(edited.ieEmulationName);
    // An empty name stands for the default choice.
    BrowserEmulation::setBrowserEmulation(emulated ? edited.ieEmulationName : QString(), 1,
                                          facts.osBitness.toInt());
    facts.ieEmulationName =
        emulated ? edited.ieEmulationName : BrowserEmulation::defaultVersionName();

    // Judges the trimmed values, and only when the proxy is on. The answer stays true because the
    // options are already stored.
    if (options.proxyEnabled && !proxyLooksUsable(options.proxyAddress, options.proxyPort))
        Prompt::error(BadProxyMessage);
    return true;
}
