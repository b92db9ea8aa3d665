#include "gui/platform/windowplacement.h"

#include "core/base/settingscatalogue.h"

#include <QApplication>
#include <QEvent>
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
// The window's frame around its contents: as the window manager drew it when the window
// has been shown, otherwise that of another shown window (one window manager draws them all).
QMargins frameMargins(const QWidget* window)
{
    const auto marginsOf = [](const QWidget* widget) {
        const QRect frame = widget->frameGeometry();
        const QRect inner = widget->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                        frame.right() - inner.right(), frame.bottom() - inner.bottom());
    };
    if (window->isVisible())
        return marginsOf(window);
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->isVisible() && shown->isWindow() && shown->windowType() == Qt::Window)
            return marginsOf(shown);
    }
    return {};
}

// The screen holding most of the rectangle, else the one nearest to its centre.
QScreen* screenOf(const QRect& frame)
{
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(frame);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// Puts every top-level window on the screen as it is about to be shown.
class ScreenKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog) ||
            (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return false;
        // A window without a position of its own starts in the middle of the screen.
        if (!window->testAttribute(Qt::WA_Moved) && !window->parentWidget()) {
            QScreen* screen = QGuiApplication::primaryScreen();
            if (screen) {
                QRect frame = window->geometry().marginsAdded(frameMargins(window));
                frame.moveCenter(screen->availableGeometry().center());
                window->move(frame.topLeft());
            }
        }
        keepOnScreen(window);
        return false;
    }
};
} // namespace

void keepWindowsOnScreen()
{
    static ScreenKeeper* keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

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
        // The normal geometry fills the screen too: without a window manager to act on the
        // maximized state the window still covers the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry().marginsRemoved(frameMargins(window)));
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowMaximized);
        return;
    }
    window->setWindowState(window->windowState() &
                           ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    window->move(readPixels(section, kLeft), readPixels(section, kTop));
    window->resize(readPixels(section, kWidth), readPixels(section, kHeight));
    keepOnScreen(window);
}

QRect fitInside(const QRect& frame, const QRect& available)
{
    if (available.isEmpty())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    fitted.moveLeft(
        std::clamp(fitted.left(), available.left(), available.right() - fitted.width() + 1));
    fitted.moveTop(
        std::clamp(fitted.top(), available.top(), available.bottom() - fitted.height() + 1));
    return fitted;
}

void keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow() ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QMargins margins = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect fitted = fitInside(frame, screenOf(frame)->availableGeometry());
    if (fitted == frame)
        return;
    // move() places the frame, resize() sizes the contents.
    window->move(fitted.topLeft());
    window->resize(fitted.size().shrunkBy(margins));
}

} // namespace UiHelpers
