#pragma once

#include "popup/PromptShape.h"

#include <QFocusFrame>

namespace quillfern {

// The keyboard focus ring of the popup's own controls: while the control has keyboard focus, a
// band 3 pixels wide in the desktop's focus colour follows its outline from 1 to 4 pixels outside
// it. A ring is a widget beside the control (a control cannot paint outside itself) that follows
// it around, shows and hides with it, takes no clicks and is left out of the accessibility tree
// like every focus frame. Main thread.
class PromptFocusRing final : public QFocusFrame {
    Q_OBJECT
public:
    static constexpr int kOutset = 4;
    static constexpr int kWidth = 3;

    // Gives `control` (a widget inside a window, not a window itself) a ring of `shape`, or changes
    // the shape of the one it has. The ring goes away with the control.
    static PromptFocusRing* attach(QWidget* control, PromptShape shape);
    // The ring `control` has, if any.
    static PromptFocusRing* of(const QWidget* control);

    PromptShape shape() const { return shape_; }

    // The band the ring fills, in its own coordinates.
    QPainterPath band() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PromptFocusRing(QWidget* control, PromptShape shape);

    PromptShape shape_;
};

} // namespace quillfern
