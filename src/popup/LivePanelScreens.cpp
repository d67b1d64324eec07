/*
 * Converts Qt's screen geometries and pointer position into panel coordinates by flipping y about
 * the bottom edge of the first screen in Qt's list. Each query rebuilds that anchor from the
 * current arrangement, so screens added or moved since the last call are followed. All readers run
 * on the main thread.
 */
#include "popup/LivePanelScreens.h"

#include "platform/MainThread.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quillfern {
namespace {

PanelScreen panelScreen(const QScreen& screen, const PanelCoordinates& coordinates)
{
    return {coordinates.fromQt(QRectF(screen.geometry())), coordinates.fromQt(QRectF(screen.availableGeometry()))};
}

} // namespace

QRectF PanelCoordinates::fromQt(const QRectF& rect) const
{
    // With an anchor of (0, 0, 1920, 1080), a 25-high rect at Qt y 0 lands at panel y 1080 - 25 =
    // 1055.
    const double anchorBottom = anchor.y() + anchor.height();
    return QRectF(rect.x() - anchor.x(), anchorBottom - (rect.y() + rect.height()), rect.width(), rect.height());
}

QPointF PanelCoordinates::fromQt(QPointF point) const
{
    return QPointF(point.x() - anchor.x(), anchor.y() + anchor.height() - point.y());
}

QRect PanelCoordinates::toQt(const QRectF& rect) const
{
    const double anchorBottom = anchor.y() + anchor.height();
    const double left = rect.x() + anchor.x();
    const double top = anchorBottom - (rect.y() + rect.height());
    // Rounding the edges, not the size, keeps a frame that ends at a screen edge ending there.
    const auto rounded = [](double value) { return static_cast<int>(std::lround(value)); };
    // QRect's bottom-right corner is inclusive, hence the - 1: a left edge of 0.4 and width 100.2
    // round to edges 0 and 101, giving pixels 0 through 100.
    return QRect(QPoint(rounded(left), rounded(top)),
                 QPoint(rounded(left + rect.width()) - 1, rounded(top + rect.height()) - 1));
}

std::vector<PanelScreen> LivePanelScreens::screens() const
{
    assertMainThread();
    const PanelCoordinates coordinates = LivePanelScreens::coordinates();
    std::vector<PanelScreen> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(panelScreen(*screen, coordinates));
    return result;
}

std::optional<PanelScreen> LivePanelScreens::mainScreen() const
{
    assertMainThread();
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Qt can report no primary screen, for instance while displays are reconfigured; callers then
    // get none.
    if (!primary)
        return std::nullopt;
    return panelScreen(*primary, coordinates());
}

QPointF LivePanelScreens::mouseLocation() const
{
    assertMainThread();
    return coordinates().fromQt(QPointF(QCursor::pos()));
}

PanelCoordinates LivePanelScreens::coordinates()
{
    const QList<QScreen*> all = QGuiApplication::screens();
    // With no screens the anchor is an empty rect at the origin, so conversions only negate y.
    return {all.isEmpty() ? QRectF() : QRectF(all.front()->geometry())};
}

} // namespace quillfern
