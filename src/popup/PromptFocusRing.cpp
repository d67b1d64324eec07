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

// The focus frame takes its distance from the control from its style.
class RingStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return PromptFocusRing::kOutset;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle* ringStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new RingStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

PromptFocusRing::PromptFocusRing(QWidget* control, PromptShape shape)
    : QFocusFrame(control->parentWidget())
    , shape_(shape)
{
    setStyle(ringStyle());
    setWidget(control);
    connect(control, &QObject::destroyed, this, [this] {
        setWidget(nullptr);
        delete this;
    });
}

PromptFocusRing* PromptFocusRing::attach(QWidget* control, PromptShape shape)
{
    assertMainThread();
    if (!control || control->isWindow())
        return nullptr;
    if (PromptFocusRing* ring = of(control)) {
        ring->shape_ = shape;
        ring->update();
        return ring;
    }
    return new PromptFocusRing(control, shape);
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
    const QRectF outer(rect());
    QPainterPath path = promptShapePath(shape_, outer);
    path.addPath(promptShapePath(shape_, outer.adjusted(kWidth, kWidth, -kWidth, -kWidth)));
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

bool PromptFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QFocusFrame::eventFilter(watched, event);
}

void PromptFocusRing::paintEvent(QPaintEvent*)
{
    const QWidget* control = widget();
    if (!control || !control->hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(band(), resolvedColor(SystemColor::focus, control->palette()));
}

} // namespace quillfern
