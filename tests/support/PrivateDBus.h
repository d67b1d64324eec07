#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillfern {

// A D-Bus daemon of the test's own, listening in a temporary folder; it ends with this object.
// Anyone may own any name on it, so a test can play logind or the accessibility bus.
class PrivateDBus {
public:
    PrivateDBus() = default;
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    // The configuration of a session bus that listens in `folder`, on which anyone may own any
    // name, and that starts the services whose files are in `serviceFolder` (none when empty).
    static QByteArray config(const QString& folder, const QString& serviceFolder = {});

    // Starts the daemon; on failure returns false with a reason in `error`.
    bool start(QString* error);
    QString address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

} // namespace quillfern
