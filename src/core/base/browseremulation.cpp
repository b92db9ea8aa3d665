#include "core/base/browseremulation.h"

#include "core/base/appconfig.h"
#include "core/base/registry.h"

#include <QStringList>

namespace BrowserEmulation {

namespace {
struct Level
{
    const char* name;
    qint32 mode1;
    qint32 mode2;
};
constexpr Level kLevels[] = {{"IE11", 11000, 11001},
                             {"IE10", 10000, 10001},
                             {"IE9", 9000, 9999},
                             {"IE8", 8000, 8888},
                             {"IE7", 7000, 7000}};

const QLatin1String kDefaultView("32");
const QLatin1String kView64("64");

bool isNumber(const QString& text, qint32* number)
{
    bool ok = false;
    *number = text.toInt(&ok);
    return ok;
}
} // namespace

QString featureKeyPath()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\"
                          "FeatureControl\\FEATURE_BROWSER_EMULATION");
}

QString valueName()
{
    return AppConfig::executableName() + QStringLiteral(".exe");
}

QString storedBrowserEmulation(int osBits, int* mode)
{
    qint32 stored = 0;
    if (!isNumber(Registry::readRegDword(featureKeyPath(), valueName(), kDefaultView), &stored) &&
        !(osBits == 64 &&
          isNumber(Registry::readRegDword(featureKeyPath(), valueName(), kView64), &stored)))
        stored = 0;
    for (const Level& level : kLevels) {
        // IE7's two modes share one value, which reads back as mode 1.
        const int found = stored == level.mode1 ? 1 : stored == level.mode2 ? 2 : 0;
        if (found) {
            if (mode)
                *mode = found;
            return QLatin1String(level.name);
        }
    }
    if (mode)
        *mode = 1;
    return QStringLiteral("IE默认");
}

void setBrowserEmulation(const QString& versionName, int mode, int osBits)
{
    const QString wanted = versionName.trimmed().toUpper();
    const Level* chosen = nullptr;
    for (const Level& level : kLevels) {
        if (wanted == QLatin1String(level.name))
            chosen = &level;
    }
    QStringList views{kDefaultView};
    if (osBits == 64)
        views << kView64;
    for (const QString& view : std::as_const(views)) {
        Registry::deleteRegValue(featureKeyPath(), valueName(), view);
        if (chosen)
            Registry::writeRegDword(featureKeyPath(), valueName(),
                                    mode == 2 ? chosen->mode2 : chosen->mode1, view);
    }
}

} // namespace BrowserEmulation
