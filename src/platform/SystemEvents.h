#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QDBusMessage;

namespace quillfern {

// The desktop happenings the application model reacts to, one signal each: the application came to
// the front, the displays slept or woke, the person's login session lost or regained the seat, the
// screen was locked or unlocked, the computer is about to shut down or restart. Session and lock
// events come from the caller's logind session on the system bus, the shutdown from logind's
// manager there, display sleep from the screen saver on the session bus; each counts only from the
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
    // The computer is about to power off or restart (logind's PrepareForShutdown(true)).
    void systemWillPowerOff();
    // The session lookup has finished, with or without a session (sessionPath() tells which).
    void sessionLookupFinished();

private slots:
    void screenSaverActiveChanged(const QDBusMessage& message);
    void sessionLock(const QDBusMessage& message);
    void sessionUnlock(const QDBusMessage& message);
    void sessionPropertiesChanged(const QDBusMessage& message);
    void prepareForShutdown(const QDBusMessage& message);

private:
    // One signal match, kept so that it can be taken down again.
    struct Match {
        bool onSystemBus;
        QString service;
        QString path;
        QString interface;
        QString name;
        const char* slot;
    };

    void watchApplicationState();
    void listen(const Match& match);
    void lookUpSession();
    void askLogind(const QString& method, const QVariant& argument, void (SystemEvents::*onFailure)());
    void lookUpSessionFromEnvironment();
    void listenToSession(const QString& path);
    void finishLookup();
    // True when a signal came from the owner of the service its match names.
    bool isFromOwner(const QDBusMessage& message, bool onSystemBus, const QString& service) const;

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    QString sessionPath_;
    QList<Match> matches_;
};

} // namespace quillfern
