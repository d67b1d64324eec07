/*
 * Installs a QProxyStyle on one button that hands push-button painting and sizing to a
 * PromptCapsuleFace produced by the caller's FaceMaker. Every other element goes to the proxied
 * style, apart from the suppressed focus rectangle. apply creates the style, owns it through the
 * button, and discards an earlier capsule style of the same button. polish attaches the popup's
 * focus ring in its place.
 */
#include "popup/PromptCapsuleStyle.h"

#include "platform/MainThread.h"
#include "popup/PromptFocusRing.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleOptionButton>

namespace quillfern {

PromptCapsuleStyle::PromptCapsuleStyle(FaceMaker faceMaker)
    : faceMaker_(std::move(faceMaker))
{
}

PromptCapsuleStyle* PromptCapsuleStyle::apply(QAbstractButton* button, FaceMaker faceMaker)
{
    assertMainThread();
    auto* style = new PromptCapsuleStyle(std::move(faceMaker));
    // A widget keeps its style weakly: the style may go with the button.
    style->setParent(button);
    // Captured before setStyle, and deleted only after the button has moved to the new style, so
    // the button never points at a freed style.
    QStyle* previous = button->style();
    button->setStyle(style);
    // A face given again (the appearance changed) replaces the one before.
    if (qobject_cast<PromptCapsuleStyle*>(previous) && previous->parent() == button)
        delete previous;
    return style;
}

void PromptCapsuleStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The face is built fresh for every paint from the current option, so state changes (pressed,
    // disabled) take effect without re-applying.
    faceMaker_(*button, widget ? widget->font() : painter->font()).paint(*painter, *button);
}

void PromptCapsuleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    // The focus ring stands outside the button; nothing is drawn inside it.
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize PromptCapsuleStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                           const QWidget* widget) const
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // Without a widget there is no button font to build a face from, so the proxied style answers.
    if (type != CT_PushButton || !button || !widget)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The incoming `size` is ignored: the face measures its own label and padding.
    return faceMaker_(*button, widget->font()).sizeFor(*button);
}

void PromptCapsuleStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Polishing happens when the style is set on the button, which is why apply needs the button
    // already placed in its parent.
    PromptFocusRing::attach(widget, PromptShape::capsule);
}

} // namespace quillfern
