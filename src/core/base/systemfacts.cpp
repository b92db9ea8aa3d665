/*
 * Collects the bitness, OS text and emulation name into one value, bitness first because the other
 * two use it.
 */
#include "core/base/systemfacts.h"

#include "core/base/browseremulation.h"
#include "core/base/osinfo.h"

SystemFacts SystemFacts::read()
{
    SystemFacts facts;
    facts.osBitness = OsInfo::is64BitOS();
    // WOW64 means a 32-bit process on a 64-bit system, so the answer is 64 there.
    if (facts.osBitness != QLatin1String("64"))
        facts.osBitness = OsInfo::isWow64Process() ? QStringLiteral("64") : QStringLiteral("32");
    facts.osDescription =
        OsInfo::osVersionText() + QLatin1Char('[') + facts.osBitness + QStringLiteral("位]");
    int mode = 1;
    facts.ieEmulationName = BrowserEmulation::storedBrowserEmulation(facts.osBitness.toInt(), &mode);
    return facts;
}
