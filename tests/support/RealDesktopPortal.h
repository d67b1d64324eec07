#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

#include <sys/types.h>

namespace quillfern::testing {

// The desktop portal as a desktop runs it, on a session bus of the test's own: xdg-desktop-portal
// and its GTK backend, started by the bus when first asked for (as a session starts them), their
// dialogs shown on `display`. Home, settings, caches and runtime folder are temporary ones; the
// desktop is said to be GNOME, whose portal backend is the GTK one. Nothing is left running: stop()
// ends the bus and waits until every program it started has gone.
class RealDesktopPortal {
public:
    explicit RealDesktopPortal(QByteArray display);
    ~RealDesktopPortal();
    RealDesktopPortal(const RealDesktopPortal&) = delete;
    RealDesktopPortal& operator=(const RealDesktopPortal&) = delete;

    // Why the portal cannot run here (a program or its bus service file is not installed), or empty.
    static QString missing();

    // Starts the bus and asks it for the portal's file chooser, which starts the portal and its
    // backend; false with a reason in `error` when the bus or the portal did not come up.
    bool start(QString* error);
    QString address() const { return address_; }
    // The temporary home the portal's programs run with.
    QString home() const;

    // Ends the bus and waits until the programs it started have gone; those still running after the
    // last guard are killed and named in the list returned (empty when none was left).
    QStringList stop();

private:
    bool writeFiles(QString* error);

    QByteArray display_;
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    struct Service {
        QString name;
        pid_t pid = -1;
        // Waits for the program's end without being its parent (pidfd_open).
        int handle = -1;
    };
    std::vector<Service> services_;
};

} // namespace quillfern::testing
