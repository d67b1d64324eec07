#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

namespace quillfern {

// Tells when the computer has woken from sleep: logind's PrepareForSleep(false) on the given bus,
// accepted only from the owner of org.freedesktop.login1. With no bus it stays silent. One per
// process (shared()), used by the folder watcher, the expiry timer and the model.
class SystemWakeSource final : public QObject {
    Q_OBJECT
public:
    explicit SystemWakeSource(QDBusConnection connection, QObject* parent = nullptr);
    ~SystemWakeSource() override;

    // The process's source on the system bus, made on first use (main thread).
    static SystemWakeSource& shared();

    bool isListening() const { return listening_; }

signals:
    void didWake();

private slots:
    void prepareForSleep(const QDBusMessage& message);

private:
    QDBusConnection connection_;
    bool listening_ = false;
};

} // namespace quillfern
