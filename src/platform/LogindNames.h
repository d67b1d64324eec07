#pragma once

#include <QString>

namespace quillfern::logind {

// The names under which logind offers its manager on the system bus.
inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace quillfern::logind
