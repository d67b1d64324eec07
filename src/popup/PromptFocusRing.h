#pragma once

#include "popup/PromptShape.h"

#include <QFocusFrame>

namespace quillfern {

// The keyboard focus ring of the popup's own controls: while the control has keyboard focus, a
// band 3 pixels wide in the desktop's focus colour follows its outline from 1 to 4 pixels outside
// it. Over a picture (the preview's round buttons) the band has an edge of its own: the pixel on
// either side of it in the window's background colour, so that it stands out from whatever the
// screenshot holds there. A ring is a widget beside the control (a control cannot paint outside
// itself) that follows it around, shows and hides with it, takes no clicks and is left out of the
// accessibility tree like every focus frame. The control's parent must leave the ring's outset
// free around the control, or the ring is cut off. Main thread.
class PromptFocusRing final : public QFocusFrame {
    Q_OBJECT
public:
    enum class Edge { none, contrasting };

    static constexpr int kOutset = 4;
    // With a contrasting edge, the pixel outside the band too.
    static constexpr int kContrastingOutset = kOutset + 1;
    static constexpr int kWidth = 3;

    // Gives `control` (a widget inside a window, not a window itself) a ring of `shape`, or changes
    // the shape of the one it has. The ring goes away with the control.
    static PromptFocusRing* attach(QWidget* control, PromptShape shape, Edge edge = Edge::none);
    // The ring `control` has, if any.
    static PromptFocusRing* of(const QWidget* control);

    PromptShape shape() const { return shape_; }
    Edge edge() const { return edge_; }
    // How far the ring reaches outside the control.
    int outset() const { return edge_ == Edge::contrasting ? kContrastingOutset : kOutset; }

    // The band the ring fills in the focus colour, in its own coordinates.
    QPainterPath band() const;
    // The contrasting edge on either side of the band, in the same coordinates; empty without one.
    QPainterPath contrastingEdge() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PromptFocusRing(QWidget* control, PromptShape shape, Edge edge);

    PromptShape shape_;
    Edge edge_;
};

} // namespace quillfern
