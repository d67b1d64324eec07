#pragma once

#include "services/LoginItemService.h"

#include <QWidget>

#include <functional>

namespace quillfern {

class LoginItemsSettingsButton;
class SettingsLabel;

// The notice under "Open Quillfern at login", by the login item's status:
// - requiresApproval: the approval notice, with "Open Login Items Settings" under it;
// - notFound: that this copy cannot open at login, in the secondary style;
// - notRegistered, enabled: nothing, and the row is hidden.
// Main thread.
class LoginItemStatusRow final : public QWidget {
    Q_OBJECT
public:
    LoginItemStatusRow(LoginItemService::Status status, std::function<void()> openSettings, QWidget* parent = nullptr);

    void setStatus(LoginItemService::Status status);
    LoginItemService::Status status() const { return status_; }
    // Null while the status shows nothing.
    SettingsLabel* notice() const { return notice_; }
    LoginItemsSettingsButton* settingsButton() const { return settingsButton_; }

private:
    LoginItemService::Status status_;
    SettingsLabel* notice_ = nullptr;
    LoginItemsSettingsButton* settingsButton_ = nullptr;
};

} // namespace quillfern
