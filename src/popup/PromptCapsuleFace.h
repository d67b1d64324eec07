#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QSize>

#include <optional>

class QPainter;
class QStyleOptionButton;

namespace quillfern {

// How a capsule-shaped button of the popup looks in one state: its label (symbol and text, side
// by side, centred and on one line) over a filled capsule. The popup's primary and destructive
// button styles each work out a face from the button's state and draw it with these functions.
struct PromptCapsuleFace {
    static constexpr int kMinimumHeight = 28;
    static constexpr int kIconSpacing = 6;

    QColor fill;
    QColor label;                 // the text and the symbol
    std::optional<QColor> border; // a 1-pixel border inside the capsule (increased contrast)
    qreal opacity = 1;            // of the whole face
    QFont font;
    QMargins padding;

    // The size the face asks for: its label and padding, at least kMinimumHeight high.
    QSize sizeFor(const QStyleOptionButton& option) const;

    // Paints the face in `option.rect`.
    void paint(QPainter& painter, const QStyleOptionButton& option) const;

    // The label's text as it shows in `option.rect`: whole, or cut with an ellipsis where the
    // capsule is too narrow.
    QString shownText(const QStyleOptionButton& option) const;
};

} // namespace quillfern
