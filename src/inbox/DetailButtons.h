#pragma once

#include <QPushButton>

#include <functional>

namespace quillfern {

// Keep for the records of a pane (the detail's and the selection's).
class DetailKeepButton final : public QPushButton {
    Q_OBJECT
public:
    explicit DetailKeepButton(std::function<void()> action, QWidget* parent = nullptr);
};

// Move and Rename… in the detail pane.
class DetailMoveButton final : public QPushButton {
    Q_OBJECT
public:
    explicit DetailMoveButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace quillfern
