#pragma once

// A small ext4 volume in an image file, attached to a loop device and mounted, that can be plugged
// in again on another loop device as a disk moved to another port. Needs root, losetup and
// mke2fs; `mounted()` is false with `refusal()` saying why where any is missing, and the test skips.
// Mounted on a folder of its own, or on `mountPoint` (an existing folder) when one is given;
// unmounted when it goes, lazily when busy (TestVolumes.h says what a test that never gets there
// leaves).

#include "support/SystemTool.h"
#include "support/TestVolumes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace quillfern::testing {

class LoopVolume {
public:
    explicit LoopVolume(const QString& mountPoint = QString())
        : mountPoint_(mountPoint)
    {
        if (::geteuid() != 0) {
            refusal_ = QStringLiteral("mounting a loop device needs root");
            return;
        }
        QFile file(image());
        if (!file.open(QIODevice::WriteOnly) || !file.resize(8 * 1024 * 1024)) {
            refusal_ = QStringLiteral("could not write the volume's image");
            return;
        }
        file.close();
        QDir(dir_.path()).mkdir(QStringLiteral("mnt"));
        if (const QString made = run(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ext4"), image()});
            !made.isEmpty()) {
            refusal_ = QStringLiteral("the volume could not be made: ") + made;
            return;
        }
        refusal_ = plugIn();
        mounted_ = refusal_.isEmpty();
    }
    ~LoopVolume()
    {
        if (mounted_)
            unmountTestVolume(path());
        for (const QString& device : devices_)
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& refusal() const { return refusal_; }
    QString path() const { return mountPoint_.isEmpty() ? dir_.filePath(QStringLiteral("mnt")) : mountPoint_; }
    QString path(const QString& name) const { return QDir(path()).filePath(name); }
    QString image() const { return dir_.filePath(QStringLiteral("disk.img")); }
    QString device() const { return devices_.isEmpty() ? QString() : devices_.back(); }

    // Unmounted, then mounted again from another loop device (the first still holds the image, so
    // that a new one is found). Empty when that worked, else what failed.
    QString moveToAnotherLoopDevice()
    {
        if (!mounted_)
            return QStringLiteral("the volume is not mounted");
        const QString previous = devices_.back();
        QProcess attach;
        attach.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image()});
        if (!attach.waitForFinished(kLastGuardMs) || attach.exitCode() != 0)
            return QStringLiteral("losetup failed");
        const QString next = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
        devices_.push_back(next);
        if (const QString result = run(QStringLiteral("umount"), {path()}); !result.isEmpty())
            return result;
        mounted_ = false;
        const QString result = run(QStringLiteral("mount"), {next, path()});
        mounted_ = result.isEmpty();
        return result;
    }

private:
    QString plugIn()
    {
        QProcess attach;
        attach.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image()});
        if (!attach.waitForFinished(kLastGuardMs) || attach.exitCode() != 0)
            return QStringLiteral("losetup failed: ") + QString::fromLocal8Bit(attach.readAllStandardError()).trimmed();
        devices_.push_back(QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed());
        return run(QStringLiteral("mount"), {devices_.back(), path()});
    }

    static QString run(const QString& program, const QStringList& arguments) { return runSystemTool(program, arguments); }

    QTemporaryDir dir_{testVolumeFolderTemplate()};
    QString mountPoint_;
    bool mounted_ = false;
    QString refusal_;
    QStringList devices_;
};

} // namespace quillfern::testing
