#include "popup/PromptFocusRing.h"

#include "platform/MainThread.h"
#include "platform/SystemColor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

namespace quillfern {

namespace {

// The focus frame takes its distance from the control from its style, which it asks without
// saying which frame asks: one style for each distance.
class RingStyle final : public QProxyStyle {
public:
    explicit RingStyle(int outset)
        : outset_(outset)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return outset_;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int outset_;
};

QStyle* ringStyle(PromptFocusRing::Edge edge)
{
    static QPointer<QStyle> styles[2];
    QPointer<QStyle>& style = styles[edge == PromptFocusRing::Edge::contrasting ? 1 : 0];
    if (!style) {
        style = new RingStyle(edge == PromptFocusRing::Edge::contrasting ? PromptFocusRing::kContrastingOutset
                                                                         : PromptFocusRing::kOutset);
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// The area between the outlines `outer` and `inner` pixels inside `rect`.
QPainterPath between(PromptShape shape, const QRectF& rect, double outer, double inner)
{
    QPainterPath path = promptShapePath(shape, rect.adjusted(outer, outer, -outer, -outer));
    path.addPath(promptShapePath(shape, rect.adjusted(inner, inner, -inner, -inner)));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

} // namespace

PromptFocusRing::PromptFocusRing(QWidget* control, PromptShape shape, Edge edge)
    : QFocusFrame(control->parentWidget())
    , shape_(shape)
    , edge_(edge)
{
    setStyle(ringStyle(edge));
    setWidget(control);
    connect(control, &QObject::destroyed, this, [this] {
        setWidget(nullptr);
        delete this;
    });
}

PromptFocusRing* PromptFocusRing::attach(QWidget* control, PromptShape shape, Edge edge)
{
    assertMainThread();
    if (!control || control->isWindow())
        return nullptr;
    PromptFocusRing* ring = of(control);
    if (ring && ring->edge_ != edge) {
        // Another distance from the control: another style, so a new ring.
        delete ring;
        ring = nullptr;
    }
    if (ring) {
        ring->shape_ = shape;
        ring->update();
        return ring;
    }
    return new PromptFocusRing(control, shape, edge);
}

PromptFocusRing* PromptFocusRing::of(const QWidget* control)
{
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return nullptr;
    for (PromptFocusRing* ring : parent->findChildren<PromptFocusRing*>(Qt::FindDirectChildrenOnly)) {
        if (ring->widget() == control)
            return ring;
    }
    return nullptr;
}

QPainterPath PromptFocusRing::band() const
{
    const double edge = outset() - kOutset;
    return between(shape_, QRectF(rect()), edge, edge + kWidth);
}

QPainterPath PromptFocusRing::contrastingEdge() const
{
    if (edge_ != Edge::contrasting)
        return {};
    const QRectF all(rect());
    // The pixel outside the band, and the one between it and the control.
    QPainterPath path = between(shape_, all, 0, 1);
    path.addPath(between(shape_, all, 1 + kWidth, outset()));
    return path;
}

bool PromptFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    const bool handled = QFocusFrame::eventFilter(watched, event);
    // A focus frame hides when its control's style changes and shows again only when the control is
    // shown again; the popup's buttons change their style while shown (the desktop's compositing
    // starts or stops), so the ring is taken up again once the change is done.
    if (watched == widget() && event->type() == QEvent::StyleChange) {
        QMetaObject::invokeMethod(this, [ring = QPointer<PromptFocusRing>(this)] {
            QWidget* control = ring ? ring->widget() : nullptr;
            if (!control)
                return;
            ring->setWidget(nullptr);
            ring->setWidget(control);
            ring->setVisible(control->isVisible());
        }, Qt::QueuedConnection);
    }
    return handled;
}

void PromptFocusRing::paintEvent(QPaintEvent*)
{
    const QWidget* control = widget();
    if (!control || !control->hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (edge_ == Edge::contrasting)
        painter.fillPath(contrastingEdge(), resolvedColor(SystemColor::background, control->palette()));
    painter.fillPath(band(), resolvedColor(SystemColor::focus, control->palette()));
}

} // namespace quillfern
