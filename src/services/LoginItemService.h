#pragma once

#include <QString>

namespace quillfern {

// A failure to change the login item, with a text fit to show.
struct LoginItemError {
    QString message;

    QString description() const { return message; }
    friend bool operator==(const LoginItemError&, const LoginItemError&) = default;
};

// Whether the program opens when the person logs in. `register` is a keyword here, hence
// registerItem.
class LoginItemService {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItemService() = default;

    virtual Status status() const = 0;
    // Both throw LoginItemError.
    virtual void registerItem() = 0;
    virtual void unregister() = 0;
    // Shows the person where login items are managed.
    virtual void openSystemSettings() = 0;
};

} // namespace quillfern
