/*
 * Paints a small picture for each download state and shows it in list rows. The delegate reads the
 * state from the model and asks for its icon, which is drawn on first use and then kept in a cache
 * shared by all views. The cache is emptied when the application object goes.
 */
#include "gui/platform/stateicons.h"

#include "core/download/downloadlist.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace {
constexpr int kSize = 16;

// A filled disc in the state's colour with a white mark: dots (waiting), a down arrow
// (downloading), a tick (completed), a cross (failed).
QPixmap draw(DownloadState state)
{
    // Indexed by state value minus 1, so state 1 takes the grey. The range check in icon() keeps
    // this lookup inside the array.
    static const std::array<QColor, 4> colours{QColor(150, 150, 150), QColor(30, 110, 220),
                                               QColor(30, 150, 60), QColor(210, 40, 40)};
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours[int(state) - 1]);
    // The half-pixel inset makes the disc span 0.5 to 15.5, leaving its smoothed edge inside the
    // picture.
    painter.drawEllipse(QRectF(0.5, 0.5, kSize - 1, kSize - 1));
    QPen mark(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    switch (state) {
    case DownloadState::Waiting:
        // The round cap of the 2-pixel pen turns each point into a round dot.
        for (const qreal x : {4.5, 8.0, 11.5})
            painter.drawPoint(QPointF(x, 8.0));
        break;
    case DownloadState::Downloading:
        painter.drawLine(QPointF(8, 3.5), QPointF(8, 12));
        painter.drawPolyline(QPolygonF{QPointF(4.5, 8.5), QPointF(8, 12), QPointF(11.5, 8.5)});
        break;
    case DownloadState::Completed:
        painter.drawPolyline(QPolygonF{QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12, 5)});
        break;
    case DownloadState::Failed:
        painter.drawLine(QPointF(5, 5), QPointF(11, 11));
        painter.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    return picture;
}
} // namespace

namespace StateIcons {

QIcon icon(DownloadState state)
{
    const int index = int(state) - 1;
    // The application test comes before any drawing because a QPixmap needs a running GUI
    // application.
    if (index < 0 || index > 3 || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    static std::array<QIcon, 4> cache;
    static bool cleanupRegistered = false;
    if (!cleanupRegistered) {
        // Pictures must go before the application object does.
        qAddPostRoutine([] { cache.fill(QIcon()); });
        cleanupRegistered = true;
    }
    if (cache[index].isNull())
        cache[index] = QIcon(draw(state));
    return cache[index];
}

} // namespace StateIcons

void StateIconDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const
{
    // The base class fills the option from the model first; run later, it could overwrite the icon
    // set below.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant state = index.data(DownloadList::StateRole);
    // Rows that carry no state keep their ordinary look.
    if (!state.isValid())
        return;
    option->icon = StateIcons::icon(DownloadState(state.toInt()));
    // Without this flag the style neither reserves room for the icon nor draws it.
    option->features |= QStyleOptionViewItem::HasDecoration;
}
