#include "core/base/systemfacts.h"

#include "core/base/browseremulation.h"
#include "core/base/osinfo.h"

SystemFacts SystemFacts::read()
{
    SystemFacts facts;
    facts.osBitness = OsInfo::Is64BitOS();
    if (facts.osBitness != QLatin1String("64"))
        facts.osBitness = OsInfo::IsWow64Process() ? QStringLiteral("64") : QStringLiteral("32");
    facts.osDescription =
        OsInfo::GetOSVersionText() + QLatin1Char('[') + facts.osBitness + QStringLiteral("位]");
    int mode = 1;
    facts.ieEmulationName = BrowserEmulation::GetBrowserEmulation(facts.osBitness.toInt(), &mode);
    return facts;
}
