#pragma once

#include "popup/PromptCapsuleFace.h"

#include <QProxyStyle>

#include <functional>

class QAbstractButton;

namespace quillfern {

// A push button drawn as a PromptCapsuleFace, with the popup's focus ring in place of a focus
// rectangle. Which face a state gets is the caller's: the popup's primary and destructive button
// styles install it with their own. The button keeps its ordinary behaviour. Main thread.
class PromptCapsuleStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // The face of a button in the state `option` describes; `font` is the button's own.
    using FaceMaker = std::function<PromptCapsuleFace(const QStyleOptionButton& option, const QFont& font)>;

    // Gives `button`, already placed in its parent, faces made by `faceMaker`, in place of those
    // it had. The style lives as long as the button.
    static PromptCapsuleStyle* apply(QAbstractButton* button, FaceMaker faceMaker);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

private:
    explicit PromptCapsuleStyle(FaceMaker faceMaker);

    FaceMaker faceMaker_;
};

} // namespace quillfern
