#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace quillfern {

// logind's manager as far as session lookup goes. Each answer is a session path, or none for
// "no such session" (an error reply).
class LoginManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    std::optional<QString> byPid;
    QMap<QString, QString> byId;
    QList<quint32> askedPids;

public slots:
    QDBusObjectPath GetSessionByPID(quint32 pid)
    {
        askedPids.append(pid);
        return answer(byPid);
    }
    QDBusObjectPath GetSession(const QString& id)
    {
        return answer(byId.contains(id) ? std::optional<QString>(byId.value(id)) : std::nullopt);
    }

private:
    QDBusObjectPath answer(const std::optional<QString>& path)
    {
        if (!path) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("none"));
            return {};
        }
        return QDBusObjectPath(*path);
    }
};

} // namespace quillfern
