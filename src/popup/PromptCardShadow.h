#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace quillfern {

// The shadow the popup's card casts: black at 30 % opacity, blurred with a radius of 9, 4 pixels
// down, and seen only outside the card's outline, up to 24 pixels beyond it (so it never shows
// through a translucent card). The card's host paints it behind the card; being painted rather
// than a widget, it takes no clicks and is no element for a screen reader. The blurred picture is
// made once per card size. Main thread.
class PromptCardShadow {
public:
    static constexpr qreal kMargin = 24;
    static constexpr qreal kBlurRadius = 9;
    static constexpr qreal kOffsetY = 4;
    static constexpr qreal kOpacity = 0.3;

    explicit PromptCardShadow(qreal cornerRadius)
        : cornerRadius_(cornerRadius)
    {
    }

    qreal cornerRadius() const { return cornerRadius_; }

    // Paints the shadow of a card occupying `card` (in the painter's coordinates).
    void paint(QPainter& painter, const QRectF& card);

    // The shadow of a card of `cardSize` as a picture of the card grown by kMargin on every side,
    // at `devicePixelRatio`; made again only when the size or the ratio changes.
    const QImage& picture(QSizeF cardSize, qreal devicePixelRatio);

private:
    QImage render(QSizeF cardSize, qreal devicePixelRatio) const;

    qreal cornerRadius_;
    QSizeF pictureCardSize_;
    qreal pictureRatio_ = 0;
    QImage picture_;
};

} // namespace quillfern
