#pragma once

#include "platform/SystemColor.h"

#include <QPushButton>

#include <functional>

namespace quillfern {

// The red of destructive actions: Move to Trash and Delete in the Inbox and the popup.
inline constexpr SystemColor destructiveRed = SystemColor::red;

// The button that moves a screenshot to the Trash ("Move to Trash" with a trash can) or, when the
// person chose to delete instead, deletes it ("Delete" with a crossed-out trash can). Its title and
// symbol are drawn in destructiveRed, resolved against its palette each time it is painted. Its
// tooltip is the user's to set. Main thread.
class MoveToTrashButton final : public QPushButton {
    Q_OBJECT
public:
    MoveToTrashButton(bool deletes, std::function<void()> action, QWidget* parent = nullptr);

    bool deletes() const { return deletes_; }
    void setDeletes(bool deletes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool deletes_;
    std::function<void()> action_;
};

} // namespace quillfern
