#include "gui/platform/windowplacement.h"

#include "core/base/settingscatalogue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace UiHelpers {

namespace {
constexpr int kTwipsPerPixel = 15;
const QLatin1String kMaximizedMarker("0*0");

struct PlacementNumber
{
    const char* key;
    int defaultTwips;
    int lowerBound;
};
constexpr PlacementNumber kTop{SettingsCatalogue::PlacementTop, 100, 0};
constexpr PlacementNumber kLeft{SettingsCatalogue::PlacementLeft, 100, 0};
constexpr PlacementNumber kWidth{SettingsCatalogue::PlacementWidth, 15000, 4000};
constexpr PlacementNumber kHeight{SettingsCatalogue::PlacementHeight, 10000, 3000};
// Far beyond any screen; keeps corrupt numbers from overflowing the pixel arithmetic.
constexpr double kUpperBound = 1e7;

QString key(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

int readPixels(const QString& section, const PlacementNumber& number)
{
    const QString text =
        SettingsCatalogue::readText(section, key(number.key), QString::number(number.defaultTwips));
    bool ok = false;
    double twips = SettingsCatalogue::parseDecimal(text, &ok);
    if (!ok)
        twips = number.defaultTwips;
    twips = std::clamp(twips, double(number.lowerBound), kUpperBound);
    return int(twips) / kTwipsPerPixel;
}

void writeTwips(const QString& section, const PlacementNumber& number, int pixels)
{
    SettingsCatalogue::write(section, key(number.key), QString::number(pixels * kTwipsPerPixel));
}
} // namespace

QString screenResolution()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize size = screen->size();
    return QString::number(size.width()) + QLatin1Char('*') + QString::number(size.height());
}

void saveWindowPlacement(QWidget* window)
{
    if (!window)
        return;
    const QString section = window->objectName();
    const QString resolutionKey = key(SettingsCatalogue::PlacementResolution);
    if (window->isMaximized()) {
        SettingsCatalogue::write(section, resolutionKey, kMaximizedMarker);
        return;
    }
    SettingsCatalogue::write(section, resolutionKey, screenResolution());
    // Position of the frame and size of the contents: what move() and resize() take back.
    writeTwips(section, kTop, window->pos().y());
    writeTwips(section, kLeft, window->pos().x());
    writeTwips(section, kWidth, window->width());
    writeTwips(section, kHeight, window->height());
}

void restoreWindowPlacement(QWidget* window)
{
    if (!window)
        return;
    const QString section = window->objectName();
    const QString stored = SettingsCatalogue::readText(
        section, key(SettingsCatalogue::PlacementResolution), QStringLiteral("000"));
    if (stored != screenResolution()) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowMaximized);
        return;
    }
    window->setWindowState(window->windowState() &
                           ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    window->move(readPixels(section, kLeft), readPixels(section, kTop));
    window->resize(readPixels(section, kWidth), readPixels(section, kHeight));
}

} // namespace UiHelpers
