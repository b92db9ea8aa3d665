/*
 * Translates between version names with a mode and the numbers stored in the registry for this
 * executable. One constant table serves reading, writing and the User-Agent lookup, so a version
 * added there is known to all of them. Reading tries the 32-bit view first, while writing changes
 * each view that the system has. A number or name that is not in the table stands for the default.
 */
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
    // What that version of the browser sent as its User-Agent on a desktop of its time.
    const char* userAgent;
};
// Mode 1 and mode 2 are the two numbers of a row. No number may occur in two rows, since the
// reading side finds the version by its number alone.
constexpr Level kLevels[] = {
    {"IE11", 11000, 11001, "Mozilla/5.0 (Windows NT 6.3; Trident/7.0; rv:11.0) like Gecko"},
    {"IE10", 10000, 10001, "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Trident/6.0)"},
    {"IE9", 9000, 9999, "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
    {"IE8", 8000, 8888, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)"},
    {"IE7", 7000, 7000, "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)"}};

// Forgiving about case and outer spaces: " ie9 " finds IE9. The result points into the constant
// table, so it stays valid; it is null for an unknown name.
const Level* levelNamed(const QString& versionName)
{
    const QString wanted = versionName.trimmed().toUpper();
    for (const Level& level : kLevels) {
        if (wanted == QLatin1String(level.name))
            return &level;
    }
    return nullptr;
}

const QLatin1String kDefaultView("32");
const QLatin1String kView64("64");

// The number is written even on failure, as 0, because toInt() returns 0 then.
bool isNumber(const QString& text, qint32* number)
{
    bool ok = false;
    *number = text.toInt(&ok);
    return ok;
}
} // namespace

QString defaultVersionName()
{
    return QStringLiteral("IE默认");
}

// Unlike levelNamed(), this compares exactly, so "ie9" is refused.
bool isVersionName(const QString& name)
{
    for (const Level& level : kLevels) {
        if (name == QLatin1String(level.name))
            return true;
    }
    return false;
}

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
    // The 64-bit view is read only on a 64-bit system and only when the first view holds no
    // number. If both fail, 0 remains, which matches no row.
    if (!isNumber(Registry::readRegDword(featureKeyPath(), valueName(), kDefaultView), &stored) &&
        !(osBits == 64 &&
          isNumber(Registry::readRegDword(featureKeyPath(), valueName(), kView64), &stored)))
        stored = 0;
    // A stored 11001 gives "IE11" and mode 2; 9500 matches no row and ends as the default name
    // with mode 1.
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
    return defaultVersionName();
}

void setBrowserEmulation(const QString& versionName, int mode, int osBits)
{
    // Null for the default choice, which leaves just the deletion in the loop below.
    const Level* chosen = levelNamed(versionName);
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

QString userAgentOf(const QString& versionName)
{
    const Level* level = levelNamed(versionName);
    return level ? QLatin1String(level->userAgent) : QString();
}

} // namespace BrowserEmulation
