#pragma once

// A small USB stick as a desktop without the kernel's own driver mounts it, on a loop device of
// its own: an exFAT volume served by exfat-fuse (every entry shows mode 0777, a chmod succeeds
// without changing it, and renames know no RENAME_NOREPLACE), or an NTFS one served by ntfs-3g. It
// can be pulled and plugged in again, on another device node, and another stick (a new volume with
// a file system of its own) can come up on the node the first had. Needs root, the formatter and
// the FUSE server (packages exfatprogs and exfat-fuse, or ntfs-3g); `mounted()` is false with
// `refusal()` saying why where one is missing, and the test skips. Mounted on a folder of its own,
// or on `mountPoint` (an existing folder) when one is given; unmounted when it goes, lazily when
// busy (TestVolumes.h says what a test that never gets there leaves).

#include "support/SystemTool.h"
#include "support/TestVolumes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace quillfern::testing {

class FuseStickVolume {
public:
    enum class Kind { exfat, ntfs };

    explicit FuseStickVolume(Kind kind, const QString& mountPoint = QString())
        : kind_(kind)
        , mountPoint_(mountPoint)
    {
        if (::geteuid() != 0) {
            refusal_ = QStringLiteral("mounting a FUSE stick needs root");
            return;
        }
        const QStringList tools = kind == Kind::exfat ? QStringList{QStringLiteral("mkfs.exfat"), QStringLiteral("mount.exfat-fuse")}
                                                      : QStringList{QStringLiteral("mkntfs"), QStringLiteral("mount.ntfs-3g")};
        for (const QString& tool : tools) {
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty()) {
                refusal_ = QStringLiteral("%1 is not installed (packages %2)")
                               .arg(tool, kind == Kind::exfat ? QStringLiteral("exfatprogs, exfat-fuse") : QStringLiteral("ntfs-3g"));
                return;
            }
        }
        QDir(dir_.path()).mkdir(QStringLiteral("mnt"));
        refusal_ = makeStick(image());
        if (refusal_.isEmpty())
            refusal_ = attach(image());
        if (refusal_.isEmpty())
            refusal_ = mount();
        if (!refusal_.isEmpty())
            refusal_ = QStringLiteral("the stick could not be made or mounted: ") + refusal_;
    }
    ~FuseStickVolume()
    {
        if (mounted_)
            unmountTestVolume(path());
        for (const QString& device : devices_)
            runSystemTool(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    }
    FuseStickVolume(const FuseStickVolume&) = delete;
    FuseStickVolume& operator=(const FuseStickVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& refusal() const { return refusal_; }
    QString path() const { return mountPoint_.isEmpty() ? dir_.filePath(QStringLiteral("mnt")) : mountPoint_; }
    QString path(const QString& name) const { return QDir(path()).filePath(name); }
    // The stick's image file: what names it while nothing lasting is listed for its device.
    QString image() const { return dir_.filePath(QStringLiteral("stick.img")); }
    QString device() const { return devices_.isEmpty() ? QString() : devices_.back(); }

    // Pulled: unmounted, its device node kept. Empty when that worked, else what failed.
    QString pull()
    {
        if (!mounted_)
            return QStringLiteral("the stick is not mounted");
        const QString result = runSystemTool(QStringLiteral("umount"), {path()});
        mounted_ = !result.isEmpty();
        return result;
    }
    // Plugged in again on the node it had.
    QString plugBackIn() { return mounted_ ? QStringLiteral("the stick is mounted") : mount(); }

    // Pulled and plugged in again on another device node (the first still holds the image, so that
    // a new one is found).
    QString moveToAnotherLoopDevice()
    {
        if (const QString pulled = pull(); !pulled.isEmpty())
            return pulled;
        if (const QString attached = attach(image()); !attached.isEmpty())
            return attached;
        return mount();
    }

    // Pulled, and another stick, freshly formatted, comes up on the same device node.
    QString plugInAnotherStickOnTheSameNode()
    {
        const QString other = dir_.filePath(QStringLiteral("other-stick.img"));
        if (const QString made = makeStick(other); !made.isEmpty())
            return made;
        if (const QString pulled = pull(); !pulled.isEmpty())
            return pulled;
        const QString node = devices_.back();
        devices_.pop_back();
        if (const QString detached = runSystemTool(QStringLiteral("losetup"), {QStringLiteral("-d"), node}); !detached.isEmpty())
            return detached;
        if (const QString attached = runSystemTool(QStringLiteral("losetup"), {node, other}); !attached.isEmpty())
            return QStringLiteral("the node was taken meanwhile: ") + attached;
        devices_.push_back(node);
        return mount();
    }

private:
    QString makeStick(const QString& file) const
    {
        QFile stick(file);
        if (!stick.open(QIODevice::WriteOnly) || !stick.resize(16 * 1024 * 1024))
            return QStringLiteral("could not write the stick's image");
        stick.close();
        if (kind_ == Kind::exfat)
            return runSystemTool(QStringLiteral("mkfs.exfat"), {file});
        return runSystemTool(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-q"), QStringLiteral("-f"), file});
    }
    QString attach(const QString& file)
    {
        QProcess attach;
        attach.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), file});
        if (!attach.waitForFinished(kLastGuardMs) || attach.exitCode() != 0)
            return QStringLiteral("losetup failed: ") + QString::fromLocal8Bit(attach.readAllStandardError()).trimmed();
        devices_.push_back(QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed());
        return {};
    }
    QString mount()
    {
        const QString type = kind_ == Kind::exfat ? QStringLiteral("exfat-fuse") : QStringLiteral("ntfs-3g");
        const QString result = runSystemTool(QStringLiteral("mount"), {QStringLiteral("-t"), type, devices_.back(), path()});
        mounted_ = result.isEmpty();
        return result;
    }

    Kind kind_;
    QString mountPoint_;
    QTemporaryDir dir_{testVolumeFolderTemplate()};
    bool mounted_ = false;
    QString refusal_;
    QStringList devices_;
};

// The process that serves the FUSE volume mounted at `mountPoint`: the one whose command line
// names it and runs the exFAT server. 0 when none is found.
inline pid_t fuseServerOf(const QString& mountPoint)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile file(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.first().contains("exfat")
            && arguments.contains(QFile::encodeName(mountPoint)))
            return pid;
    }
    return 0;
}

// A FUSE server stopped with SIGSTOP while this lives, or until resume(). With a watchdog, a process
// of its own resumes the server after that many seconds whatever becomes of this one: code that waits
// on the server on the test's thread then fails the test's checks rather than leave a stopped server
// (and every process that touches its volume) behind.
class StoppedServer {
public:
    explicit StoppedServer(pid_t server, int watchdogSeconds = 0)
        : server_(server)
    {
        // Signalling pid 0 would stop the test's own process group.
        if (server <= 0)
            return;
        // The watchdog lets go of the test's output at once: a runner that reads it to its end would
        // otherwise wait out the watchdog's sleep after the test has passed.
        if (watchdogSeconds > 0
            && !QProcess::startDetached(QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"),
                                         QStringLiteral("exec </dev/null >/dev/null 2>&1; sleep %1; kill -CONT %2")
                                             .arg(watchdogSeconds)
                                             .arg(server)}))
            return;
        stopped_ = ::kill(server, SIGSTOP) == 0;
    }
    ~StoppedServer() { resume(); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    bool stopped() const { return stopped_; }
    void resume()
    {
        if (stopped_)
            ::kill(server_, SIGCONT);
        stopped_ = false;
    }

private:
    pid_t server_;
    bool stopped_ = false;
};

// A FUSE server that answers every request, slowly: a process of its own stops it for `stoppedMs`,
// lets it run for `runningMs`, and again, while this lives; a request waits at most about
// `stoppedMs`. After `cycles` it lets the server run for good, whatever becomes of the test.
class ThrottledServer {
public:
    ThrottledServer(pid_t server, int stoppedMs, int runningMs, int cycles)
        : server_(server)
    {
        if (server <= 0)
            return;
        const QString loop = QStringLiteral("exec </dev/null >/dev/null 2>&1; i=0; while [ $i -lt %1 ] && kill -STOP %2; do "
                                            "sleep %3; kill -CONT %2; sleep %4; i=$((i+1)); done; kill -CONT %2")
                                 .arg(cycles)
                                 .arg(server)
                                 .arg(stoppedMs / 1000.0)
                                 .arg(runningMs / 1000.0);
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop}, QString(), &pid))
            throttle_ = static_cast<pid_t>(pid);
    }
    ~ThrottledServer()
    {
        // At once, not after its sleep: the server is never stopped again.
        if (throttle_ > 0)
            ::kill(throttle_, SIGKILL);
        if (server_ > 0)
            ::kill(server_, SIGCONT);
    }
    ThrottledServer(const ThrottledServer&) = delete;
    ThrottledServer& operator=(const ThrottledServer&) = delete;

    bool throttling() const { return throttle_ > 0; }

private:
    pid_t server_;
    pid_t throttle_ = 0;
};

// The two sticks by their file systems, for tests written over a volume type.
struct ExfatFuseStick final : FuseStickVolume {
    explicit ExfatFuseStick(const QString& mountPoint = QString())
        : FuseStickVolume(Kind::exfat, mountPoint)
    {
    }
};
struct NtfsFuseStick final : FuseStickVolume {
    NtfsFuseStick()
        : FuseStickVolume(Kind::ntfs)
    {
    }
};

} // namespace quillfern::testing
