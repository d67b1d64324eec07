#pragma once

#include <QToolButton>

#include <functional>

namespace quillfern {

// Hides the notice of a changed save location: an x without a border, in a square of at least 28
// pixels that takes clicks all over; a screen reader hears "Dismiss". Main thread.
class DismissScreenshotLocationChangeButton final : public QToolButton {
    Q_OBJECT
public:
    explicit DismissScreenshotLocationChangeButton(std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace quillfern
