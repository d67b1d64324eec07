/*
 * Shows a symbol, or a spinning progress ring in its place. setWorking starts or stops a timer;
 * each tick advances step_ through twelve positions and emits changed. The owner then repaints
 * through paint or pixmap, and both read step_ to place the arc.
 */
#include "popup/PromptPreviewSymbol.h"

#include <QPainter>

#include <cmath>

namespace quillfern {

namespace {

constexpr int kSteps = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kStepMilliseconds = 80;

} // namespace

PromptPreviewSymbol::PromptPreviewSymbol(QString systemName, QObject* parent)
    : QObject(parent)
    , symbol_(std::move(systemName))
{
    spin_.setInterval(kStepMilliseconds);
    connect(&spin_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSteps;
        emit changed();
    });
}

void PromptPreviewSymbol::setWorking(bool working)
{
    if (working == working_)
        return;
    working_ = working;
    // The spinner always starts from the top when work begins.
    step_ = 0;
    if (working)
        spin_.start();
    else
        spin_.stop();
    // The signal lets the owner swap between the symbol and the ring.
    emit changed();
}

void PromptPreviewSymbol::paint(QPainter& painter, const QRectF& rect, const QColor& color) const
{
    if (!working_) {
        symbol_.paint(painter, rect, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    // The stroke is at least 1.5; a 15-pixel side gives 15/8 = 1.875.
    const qreal stroke = std::max<qreal>(1.5, side / 8);
    // Insetting by a stroke inside a centred square keeps the pen within the rect.
    const QRectF ring = QRectF(0, 0, side, side).adjusted(stroke, stroke, -stroke, -stroke).translated(
        rect.center() - QPointF(side / 2, side / 2));
    QColor faint = color;
    faint.setAlphaF(color.alphaF() * 0.25f);
    painter.setPen(QPen(faint, stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    // A quarter of the ring, a step further round at every tick.
    const int start = (90 - step_ * 360 / kSteps) * 16;
    // Angles are in sixteenths of a degree and run anticlockwise. The start moves 30° clockwise
    // per step from the top, and the negative span draws a quarter clockwise; at step 3 the start
    // is 0°, so the arc runs from 3 to 6 o'clock.
    painter.drawArc(ring, start, -90 * 16);
    painter.restore();
}

QPixmap PromptPreviewSymbol::pixmap(QSize size, qreal devicePixelRatio, const QColor& color) const
{
    if (size.isEmpty())
        return {};
    // The physical size is rounded up; 14 at ratio 1.25 gives 17.5, which becomes 18.
    QPixmap picture(QSize(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio))));
    picture.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's pixels are undefined, so it is cleared before painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), color);
    return picture;
}

} // namespace quillfern
