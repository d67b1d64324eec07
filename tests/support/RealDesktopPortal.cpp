#include "support/RealDesktopPortal.h"

#include "support/LastGuard.h"
#include "support/PrivateDBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillfern::testing {
namespace {

const char* const kServiceFolder = "/usr/share/dbus-1/services";

// The portal, its GTK backend and the permission store the portal reads; the document portal is
// left out (it mounts a FUSE file system, and programs outside a sandbox get real paths anyway).
const QStringList& portalServices()
{
    static const QStringList names = {QStringLiteral("org.freedesktop.portal.Desktop"),
                                      QStringLiteral("org.freedesktop.impl.portal.desktop.gtk"),
                                      QStringLiteral("org.freedesktop.impl.portal.PermissionStore")};
    return names;
}

QString serviceFile(const QString& name)
{
    return QString::fromLatin1(kServiceFolder) + QLatin1Char('/') + name + QStringLiteral(".service");
}

// The program a bus service file starts, or empty.
QString serviceProgram(const QString& name)
{
    QFile file(serviceFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5).trimmed()).section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

int openProcessHandle(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool waitForEnd(int handle, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd ended{handle, POLLIN, 0};
        const int ready = ::poll(&ended, 1, static_cast<int>(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

RealDesktopPortal::RealDesktopPortal(QByteArray display)
    : display_(std::move(display))
{
}

RealDesktopPortal::~RealDesktopPortal()
{
    stop();
}

QString RealDesktopPortal::missing()
{
    for (const QString& name : portalServices()) {
        const QString program = serviceProgram(name);
        if (program.isEmpty())
            return QStringLiteral("no bus service file ") + serviceFile(name);
        if (!QFileInfo(program).isExecutable())
            return program + QStringLiteral(" is not installed");
    }
    return {};
}

QString RealDesktopPortal::home() const
{
    return folder_.filePath(QStringLiteral("home"));
}

bool RealDesktopPortal::writeFiles(QString* error)
{
    if (!folder_.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    for (const char* name : {"home", "config", "data", "cache", "runtime", "services"}) {
        if (!QDir().mkpath(folder_.filePath(QString::fromLatin1(name)))) {
            *error = QStringLiteral("cannot make ") + folder_.filePath(QString::fromLatin1(name));
            return false;
        }
    }
    // The runtime folder is the user's alone (0700), as the desktop expects of such folders.
    QFile::setPermissions(folder_.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& name : portalServices()) {
        const QString copy = folder_.filePath(QStringLiteral("services/") + name + QStringLiteral(".service"));
        if (!QFile::copy(serviceFile(name), copy)) {
            *error = QStringLiteral("cannot copy ") + serviceFile(name);
            return false;
        }
    }
    // GTK's settings for the dialogs: no animations, so that a picture shows what is there rather
    // than a step of a fade; no recent files, so that the folder chooser opens on a folder (a
    // portal that drops the start folder would otherwise open on them, where a typed path is not
    // taken) and nothing is written about the files chosen.
    if (!QDir().mkpath(folder_.filePath(QStringLiteral("config/gtk-3.0")))) {
        *error = QStringLiteral("cannot make the GTK settings folder");
        return false;
    }
    QFile gtkSettings(folder_.filePath(QStringLiteral("config/gtk-3.0/settings.ini")));
    if (!gtkSettings.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + gtkSettings.fileName();
        return false;
    }
    gtkSettings.write("[Settings]\ngtk-enable-animations=false\ngtk-recent-files-enabled=false\n");
    gtkSettings.close();
    QFile config(folder_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + config.fileName();
        return false;
    }
    // Only the portal's services can be started on this bus: nothing else of the machine's session
    // (accessibility, virtual file systems) comes along.
    config.write(PrivateDBus::config(folder_.path(), folder_.filePath(QStringLiteral("services"))));
    return true;
}

bool RealDesktopPortal::start(QString* error)
{
    if (const QString absent = missing(); !absent.isEmpty()) {
        *error = absent;
        return false;
    }
    if (!writeFiles(error))
        return false;

    // The bus hands its environment to the programs it starts: only what the portal needs, every
    // folder of the user's a temporary one.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    // The portal picks the backends the desktop's portal files name for it; GTK's is GNOME's.
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    // GTK's settings in memory, no accessibility bus, no virtual file systems to look for.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    environment.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    daemon_.setProcessEnvironment(environment);
    // The programs it starts begin in the temporary home too (a GTK dialog given no folder shows
    // its working folder).
    daemon_.setWorkingDirectory(home());
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + folder_.filePath(QStringLiteral("bus.conf")),
                          QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    daemon_.setStandardErrorFile(folder_.filePath(QStringLiteral("bus.log")));
    daemon_.start();
    if (!daemon_.waitForStarted(kLastGuardMs)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(kLastGuardMs)) {
            *error = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();

    const QString connectionName = QStringLiteral("quillfern-real-portal-") + folder_.path();
    bool up = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName);
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.portal.FileChooser") << QStringLiteral("version");
        // The first call starts the portal, which starts its backends.
        const QDBusReply<QDBusVariant> version = bus.call(call, QDBus::Block, kLastGuardMs);
        if (!version.isValid()) {
            *error = QStringLiteral("the portal did not come up: ") + version.error().message();
        } else {
            up = true;
            for (const QString& name : portalServices()) {
                const QDBusReply<uint> pid = bus.interface()->servicePid(name);
                if (!pid.isValid()) {
                    // The backend is started for the first dialog only if the portal did not need it yet.
                    continue;
                }
                services_.push_back({name, pid_t(pid.value()), openProcessHandle(pid_t(pid.value()))});
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return up;
}

QStringList RealDesktopPortal::stop()
{
    if (daemon_.state() != QProcess::NotRunning) {
        // The programs the bus started end when it goes.
        daemon_.terminate();
        if (!daemon_.waitForFinished(kLastGuardMs))
            daemon_.kill();
        daemon_.waitForFinished(kLastGuardMs);
    }
    QStringList leftover;
    const QDeadlineTimer deadline(kLastGuardMs);
    for (Service& service : services_) {
        if (service.handle < 0)
            continue;
        if (!waitForEnd(service.handle, deadline)) {
            leftover.append(QStringLiteral("%1 (pid %2)").arg(service.name).arg(service.pid));
            ::syscall(SYS_pidfd_send_signal, service.handle, SIGKILL, nullptr, 0);
        }
        ::close(service.handle);
        service.handle = -1;
    }
    services_.clear();
    return leftover;
}

} // namespace quillfern::testing
