/*
 * Draws the crop editor's screenshot with a selection outline and turns mouse drags and arrow keys
 * into signals; the selection itself is only changed through setSelection. A left press records
 * its point, moves are reported with dragged once they travel at least 2 points from it, and the
 * release ends the drag. Arrow keys and accessibility actions both go through requestNudge.
 * Painting takes its image-to-canvas placement from mapping() and reuses one scaled pixmap until
 * the drawn size or pixel ratio changes.
 */
#include "inbox/CropCanvas.h"

#include "inbox/CropEditorAccessibility.h"
#include "platform/SystemColor.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillfern {

namespace {

// The drag's minimum distance, in points.
constexpr double kDragThreshold = 2.0;
// Used both as the widget's minimum height and in minimumSizeHint.
constexpr int kMinimumHeight = 300;
// How far past the canvas an outline's edges are still drawn: far enough to stay out of sight,
// near enough that a huge typed bound never reaches the rasterizer.
constexpr double kOutlineSlack = 8.0;

std::optional<CropGeometry::Arrow> arrowOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return CropGeometry::Arrow::left;
    case Qt::Key_Right:
        return CropGeometry::Arrow::right;
    case Qt::Key_Up:
        return CropGeometry::Arrow::up;
    case Qt::Key_Down:
        return CropGeometry::Arrow::down;
    default:
        return std::nullopt;
    }
}

// Clamps each edge to the canvas grown by kOutlineSlack; e.g. canvas 0,0,400,300 and rect left
// -5000, width 6000 give left -8 and right 408, width 416. A rect wholly outside collapses to zero
// width on the nearer edge.
QRectF heldNear(const QRectF& rect, const QRectF& area)
{
    const auto hold = [](double value, double low, double high) { return std::clamp(value, low, high); };
    const QRectF wide = area.adjusted(-kOutlineSlack, -kOutlineSlack, kOutlineSlack, kOutlineSlack);
    const double left = hold(rect.left(), wide.left(), wide.right());
    const double top = hold(rect.top(), wide.top(), wide.bottom());
    const double right = hold(rect.left() + rect.width(), wide.left(), wide.right());
    const double bottom = hold(rect.top() + rect.height(), wide.top(), wide.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

CropCanvas::CropCanvas(QWidget* parent)
    : QWidget(parent)
{
    // The accessibility factory must be in place before Qt asks for this widget's interface.
    installCropEditorAccessibility();
    setObjectName(QStringLiteral("canvas"));
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CropCanvas::setImage(CropImageLevels image)
{
    image_ = std::move(image);
    // scaledFor_ becomes an invalid size that no drawn size equals, so the next paint rescales the
    // new image.
    scaled_ = QPixmap();
    scaledFor_ = QSize();
    update();
}

void CropCanvas::setSelection(const QRectF& selection)
{
    // Exact field comparison, since QRectF's == is fuzzy: a tiny change still repaints and is
    // announced.
    const bool same = selection.x() == selection_.x() && selection.y() == selection_.y()
        && selection.width() == selection_.width() && selection.height() == selection_.height();
    if (same)
        return;
    selection_ = selection;
    update();
    // The value-change event is only built when an assistive client is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, CropGeometry::accessibilityValue(selection_));
        QAccessible::updateAccessibility(&change);
    }
}

CropGeometry::Mapping CropCanvas::mapping() const
{
    return CropGeometry::Mapping::of(QSizeF(size()), image_.size());
}

void CropCanvas::requestNudge(CropGeometry::Arrow arrow, CropGeometry::NudgeModifiers modifiers)
{
    emit nudgeRequested(arrow, modifiers);
}

QSize CropCanvas::sizeHint() const
{
    return {560, 420};
}

QSize CropCanvas::minimumSizeHint() const
{
    return {120, kMinimumHeight};
}

bool CropCanvas::event(QEvent* event)
{
    // The arrows are the canvas's own while it has focus: a window shortcut on one (Alt+Right, say)
    // must not take the key first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the arrow as a key press to keyPressEvent
        // instead of running a shortcut.
        if (arrowOf(key->key())) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CropCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());

    // The band around the image: a faint wash of the text colour, as a quinary fill reads.
    QColor wash = palette().color(QPalette::WindowText);
    wash.setAlphaF(0.05);
    painter.fillRect(rect(), wash);

    if (!image_.isNull()) {
        const CropGeometry::Mapping map = mapping();
        const QRectF frame = map.imageFrame(image_.size());
        const qreal ratio = devicePixelRatioF();
        // Drawn size in device pixels: a frame 280.4 points wide at ratio 2 gives 561.
        const QSize drawn(static_cast<int>(std::lround(frame.width() * ratio)),
                          static_cast<int>(std::lround(frame.height() * ratio)));
        // The pixmap carries the ratio, so drawPixmap places it at the frame's size in points.
        const QPixmap& pixmap = scaledImage(drawn, ratio);
        if (!pixmap.isNull())
            painter.drawPixmap(frame.topLeft(), pixmap);

        // The selection is normalized so a drag toward the top-left still gives a positive width
        // and height.
        const QRectF outline = heldNear(map.canvasRect(selection_.normalized()), QRectF(rect()));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        // A 3-wide white line is drawn first and a 1-wide dashed accent line over it.
        painter.setPen(QPen(Qt::white, 3));
        painter.drawRect(outline);
        QPen dashes(resolvedColor(SystemColor::accent, palette()), 1);
        dashes.setDashPattern({5, 5});
        painter.setPen(dashes);
        painter.drawRect(outline);
    }

    if (hasFocus()) {
        painter.setPen(QPen(resolvedColor(SystemColor::focus, palette()), 3));
        // Inset by half the pen width so the 3-wide focus ring falls fully inside the clip.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

const QPixmap& CropCanvas::scaledImage(QSize drawnSize, qreal devicePixelRatio)
{
    if (drawnSize != scaledFor_ || devicePixelRatio != scaledRatio_) {
        scaledFor_ = drawnSize;
        scaledRatio_ = devicePixelRatio;
        scaled_ = QPixmap::fromImage(image_.scaledArea(QRect(QPoint(0, 0), image_.size()), drawnSize));
        scaled_.setDevicePixelRatio(devicePixelRatio);
    }
    return scaled_;
}

void CropCanvas::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a press; other buttons go to QWidget.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = event->position();
    event->accept();
}

void CropCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The press grabbed the pointer: moves beyond the canvas still arrive here.
    const QPointF point = event->position();
    // From a press at (10, 10), a move to (11, 11) is 1.41 away and not yet a drag; (12, 10) is 2
    // away and starts it, which then lasts until release.
    if (!dragging_ && std::hypot(point.x() - pressPoint_.x(), point.y() - pressPoint_.y()) >= kDragThreshold)
        dragging_ = true;
    if (dragging_)
        emit dragged(pressPoint_, point);
    event->accept();
}

void CropCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a left-button drag going.
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        dragging_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void CropCanvas::keyPressEvent(QKeyEvent* event)
{
    const auto arrow = arrowOf(event->key());
    if (!arrow) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Held keys repeat the step. Ctrl and Super change nothing, and the keypad flag that some
    // keyboards put on the arrows is not a modifier here.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Only Shift and Alt are read; other modifiers give the same step as none.
    requestNudge(*arrow, CropGeometry::NudgeModifiers{modifiers.testFlag(Qt::ShiftModifier),
                                                      modifiers.testFlag(Qt::AltModifier)});
    event->accept();
}

void CropCanvas::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints to draw or erase the focus ring.
    update();
}

void CropCanvas::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace quillfern
