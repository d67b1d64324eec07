#pragma once

#include "services/LoginItemService.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace quillfern {

// The argument of a launch at login; the one command-line argument the program reads.
inline constexpr const char* kLoginItemLaunchArgument = "--login-item";

// Opening at login through an XDG autostart entry, <GenericConfigLocation>/autostart/quillfern.desktop.
class LiveLoginItemService final : public LoginItemService {
public:
    // The raw bytes of this program's executable path, or none when they cannot be learnt.
    using ExecutablePath = std::function<std::optional<QByteArray>()>;

    // The installed program when there is one, else this running one.
    LiveLoginItemService();
    LiveLoginItemService(ExecutablePath executablePath, QString entryPath);

    static QString defaultEntryPath();
    // /proc/self/exe, when it names a file that still exists.
    static std::optional<QByteArray> currentExecutablePath();
    // The program that starts at login: `running` itself when it is an installed copy (it runs from
    // a prefix's bin folder beside that prefix's share/quillfern, wherever it was installed);
    // otherwise the program `cmake --install` put at `installedPath` when it is there (an entry that
    // survives the build folder being cleaned), else `running`.
    static std::optional<QByteArray> preferInstalled(const QByteArray& installedPath, std::optional<QByteArray> running);

    // The Exec value that starts `executable` as a login item: the path double-quoted with ", `, $
    // and \ escaped by a backslash, every backslash then doubled as the entry's string escapes
    // require, % written as %%, followed by the launch argument. None for a path that holds control
    // characters or is not valid UTF-8: no quoting makes those safe in an entry.
    static std::optional<QString> execValue(const QByteArray& executable);

    Status status() const override;
    void registerItem() override;
    void unregister() override;
    void openSystemSettings() override;

    QString entryPath() const { return entryPath_; }

private:
    ExecutablePath executablePath_;
    QString entryPath_;
};

} // namespace quillfern
