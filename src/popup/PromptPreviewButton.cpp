#include "popup/PromptPreviewButton.h"

#include "platform/MainThread.h"
#include "popup/PromptFocusRing.h"
#include "popup/PromptPreviewButtonBody.h"
#include "popup/PromptPreviewSymbol.h"

#include <QPainter>

namespace quillfern {

PromptPreviewButton::PromptPreviewButton(Kind kind, const QString& title, const QString& symbolName, QWidget* parent)
    : QAbstractButton(parent)
    , kind_(kind)
    , symbol_(new PromptPreviewSymbol(symbolName, this))
{
    assertMainThread();
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(PromptPreviewButtonBody::kSize, PromptPreviewButtonBody::kSize);
    setCursor(Qt::ArrowCursor);
    // A toggle reads as one for a screen reader: checkable, with its state.
    setCheckable(kind == Kind::toggle);
    connect(symbol_, &PromptPreviewSymbol::changed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (kind_ == Kind::toggle)
            emit toggleRequested(!isChecked());
    });
    // Over the screenshot: the ring needs an edge that stands out from any picture.
    if (parent)
        PromptFocusRing::attach(this, PromptShape::circle, PromptFocusRing::Edge::contrasting);
}

void PromptPreviewButton::setOn(bool on)
{
    if (kind_ == Kind::toggle && isChecked() != on)
        setChecked(on);
}

void PromptPreviewButton::setAppearance(Appearance appearance)
{
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    update();
}

QSize PromptPreviewButton::sizeHint() const
{
    return QSize(PromptPreviewButtonBody::kSize, PromptPreviewButtonBody::kSize);
}

void PromptPreviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PromptPreviewButtonBody::of(isOn(), isDown(), isEnabled(), appearance_, palette())
        .paint(painter, QRectF(rect()), *symbol_);
}

bool PromptPreviewButton::hitButton(const QPoint& position) const
{
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void PromptPreviewButton::nextCheckState()
{
    // The shown state changes only when the caller passes a new one.
}

} // namespace quillfern
