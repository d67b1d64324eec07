#pragma once

#include "platform/Appearance.h"
#include "records/TemporaryDuration.h"

#include <QPushButton>

#include <functional>

namespace quillfern {

// The three buttons of the popup's decision row. Each runs the action it is given once per press;
// which action, its keyboard shortcut and when it is disabled are the card's. Main thread.

// Temporary: the accent-filled primary button, focusable, its screen-reader hint following the
// duration chosen in the menu.
class PromptTemporaryButton final : public QPushButton {
    Q_OBJECT
public:
    PromptTemporaryButton(TemporaryDuration duration, Appearance appearance, std::function<void()> action,
                          QWidget* parent = nullptr);

    void setDuration(TemporaryDuration duration);
    void setAppearance(Appearance appearance);

private:
    std::function<void()> action_;
};

// Keep: a bordered button; the screenshot stays without a deletion timer.
class PromptKeepButton final : public QPushButton {
    Q_OBJECT
public:
    explicit PromptKeepButton(std::function<void()> action, QWidget* parent = nullptr);

private:
    std::function<void()> action_;
};

// Copy: a bordered button that puts the screenshot on the clipboard.
class PromptCopyButton final : public QPushButton {
    Q_OBJECT
public:
    explicit PromptCopyButton(std::function<void()> action, QWidget* parent = nullptr);

private:
    std::function<void()> action_;
};

} // namespace quillfern
