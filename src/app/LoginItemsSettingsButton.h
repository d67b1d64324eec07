#pragma once

#include <QPushButton>

#include <functional>

namespace quillfern {

// "Open Login Items Settings": shows the person where the programs that open at login are managed.
// Main thread.
class LoginItemsSettingsButton final : public QPushButton {
    Q_OBJECT
public:
    explicit LoginItemsSettingsButton(std::function<void()> action, QWidget* parent = nullptr);
};

} // namespace quillfern
