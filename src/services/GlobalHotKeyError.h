#pragma once

#include "services/HotKeyShortcut.h"

#include <QString>

#include <cstdint>

namespace quillfern {

// Why a global shortcut could not be registered. Equal when case and payload are equal; the
// payload fields a case does not use stay at their defaults.
struct GlobalHotKeyError {
    enum class Case { invalidShortcut, unavailable, registrationFailed, handlerInstallationFailed };

    Case kind = Case::invalidShortcut;
    HotKeyShortcut::Issue issue = HotKeyShortcut::Issue::needsModifier; // invalidShortcut
    QString shortcut; // unavailable, registrationFailed: the symbol form
    std::int32_t status = 0; // registrationFailed, handlerInstallationFailed

    static GlobalHotKeyError invalidShortcut(HotKeyShortcut::Issue issue);
    static GlobalHotKeyError unavailable(const QString& shortcut);
    static GlobalHotKeyError registrationFailed(const QString& shortcut, std::int32_t status);
    static GlobalHotKeyError handlerInstallationFailed(std::int32_t status);

    // The text Settings shows under the shortcut.
    QString errorDescription() const;

    friend bool operator==(const GlobalHotKeyError&, const GlobalHotKeyError&) = default;
};

} // namespace quillfern
