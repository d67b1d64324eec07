#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace quillfern {

// The desktop happenings the application model reacts to, one signal each: the application came to
// the front, the displays slept or woke, the person's login session lost or regained the seat, the
// screen was locked or unlocked. Session and lock events come from the caller's logind session on
// the system bus, display sleep from the screen saver on the session bus; each counts only from the
// current owner of its service name with the expected signature. Without a bus, or outside any
// login session, the affected signals never arrive and nothing fails. One per process (shared()).
class SystemEvents final : public QObject {
    Q_OBJECT
public:
    // No buses: only the application-state signal (when a QGuiApplication exists); tests emit the rest.
    explicit SystemEvents(QObject* parent = nullptr);
    SystemEvents(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);
    ~SystemEvents() override;

    // The process's events on the live buses, made on first use (main thread).
    static SystemEvents& shared();

    // The logind session object path once it is known; empty before, or when there is none.
    QString sessionPath() const { return sessionPath_; }

signals:
    void applicationDidBecomeActive();
    void screensDidSleep();
    void screensDidWake();
    void sessionDidResignActive();
    void sessionDidBecomeActive();
    void screenIsLocked();
    void screenIsUnlocked();
    // The session lookup has finished, with or without a session (sessionPath() tells which).
    void sessionLookupFinished();

private slots:
    void screenSaverActiveChanged(const QDBusMessage& message);
    void sessionLock(const QDBusMessage& message);
    void sessionUnlock(const QDBusMessage& message);
    void sessionPropertiesChanged(const QDBusMessage& message);

private:
    void watchApplicationState();
    void watchScreenSavers();
    void lookUpSession();
    void lookUpSessionById(const QString& sessionId);
    void listenToSession(const QString& path);
    void finishLookup();
    bool isFromOwner(const QDBusConnection& bus, const QDBusMessage& message, const QString& service) const;

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QString sessionPath_;
};

} // namespace quillfern
