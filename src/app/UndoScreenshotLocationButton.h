#pragma once

#include <QPushButton>

#include <functional>

namespace quillfern {

// "Undo": puts back where the screenshot tool saved before Quillfern changed it. Kept at its own
// size. Main thread.
class UndoScreenshotLocationButton final : public QPushButton {
    Q_OBJECT
public:
    explicit UndoScreenshotLocationButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace quillfern
