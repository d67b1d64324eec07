// The volume fixtures leave nothing mounted, however a test ends: what a killed test program left
// (an exFAT stick through FUSE, an ext4 disk whose image is gone, an sshfs share, a tmpfs) is swept
// by the next run of the same program, and nothing else is: not a mount of a test that still runs,
// not one of the machine.

#include "platform/MountTable.h"
#include "support/FuseStickVolume.h"
#include "support/LastGuard.h"
#include "support/LoopVolume.h"
#include "support/ScopedMount.h"
#include "support/SshfsVolume.h"
#include "support/TestVolumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace quillfern::testing {
namespace {

constexpr char kChildVariable[] = "QUILLFERN_TEST_VOLUMES_CHILD";

// Every mount point, from the kernel's table.
QSet<QString> mountPoints()
{
    const MountPoints table = MountPoints::read();
    const std::vector<QString>& points = table.mountPoints();
    return QSet<QString>(points.begin(), points.end());
}

QString backingFileOf(const QString& device)
{
    QFile backing(QStringLiteral("/sys/block/%1/loop/backing_file").arg(QFileInfo(device).fileName()));
    return backing.open(QIODevice::ReadOnly) ? QFile::decodeName(backing.readAll().trimmed()) : QString();
}

// Waits until the loop device lets go of its file: a device still held by a FUSE server that is
// ending (its volume unmounted a moment ago) is detached once the server has closed it. False when
// that does not come within the last guard.
bool detached(const QString& device)
{
    QElapsedTimer waited;
    waited.start();
    while (!backingFileOf(device).isEmpty()) {
        if (waited.elapsed() > kLastGuardMs)
            return false;
        // The kernel tells no one when a device is let go: its state is read again shortly.
        QThread::msleep(10);
    }
    return true;
}

// Run as a program of its own by the test below: mounts one volume of each fixture, says where,
// and is killed before any of them is unmounted.
TEST(TestVolumesChild, MountsAndIsKilled)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "run by TestVolumesSweep";
    // Never destroyed: the kill comes first.
    auto* stick = new ExfatFuseStick;
    auto* disk = new LoopVolume;
    auto* share = new SshfsVolume;
    auto* tmpfsFolder = new QTemporaryDir(testVolumeFolderTemplate());
    const QString tmpfsPoint = tmpfsFolder->filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkdir(tmpfsPoint));
    auto* tmpfs = new ScopedMount(ScopedMount::tmpfs(tmpfsPoint));
    if (!stick->mounted() || !disk->mounted() || !share->mounted() || !tmpfs->mounted())
        GTEST_SKIP() << "a volume could not be mounted";
    std::printf("mount: %s\nmount: %s\nmount: %s\nmount: %s\n", qPrintable(stick->path()), qPrintable(disk->path()),
                qPrintable(share->path()), qPrintable(tmpfsPoint));
    std::printf("device: %s\ndevice: %s\n", qPrintable(stick->device()), qPrintable(disk->device()));
    std::printf("image: %s\n", qPrintable(disk->image()));
    std::fflush(stdout);
    std::raise(SIGKILL);
}

TEST(TestVolumesSweep, WhatAKilledTestLeftIsSweptAndNothingElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    // A volume of a test that still runs (this one).
    ExfatFuseStick running;
    if (!running.mounted())
        GTEST_SKIP() << running.refusal().toStdString();
    const QSet<QString> before = mountPoints();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TestVolumesChild.*")});
    ASSERT_TRUE(child.waitForStarted(kLastGuardMs));
    ASSERT_TRUE(child.waitForFinished(kChildRunGuardMs));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (output.contains(QStringLiteral("[  SKIPPED ]")))
        GTEST_SKIP() << output.toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    QStringList left, devices, images;
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(QStringLiteral("mount: ")))
            left << line.mid(7);
        else if (line.startsWith(QStringLiteral("device: ")))
            devices << line.mid(8);
        else if (line.startsWith(QStringLiteral("image: ")))
            images << line.mid(7);
    }
    ASSERT_EQ(left.size(), 4) << output.toStdString();
    ASSERT_EQ(devices.size(), 2) << output.toStdString();
    const QSet<QString> withChild = mountPoints();
    for (const QString& point : left)
        ASSERT_TRUE(withChild.contains(point)) << point.toStdString();
    // As a test program's own clean-up found the disk busy: the image gone, the disk still mounted.
    ASSERT_EQ(images.size(), 1);
    ASSERT_TRUE(QFile::remove(images.front()));
    ASSERT_TRUE(backingFileOf(devices.at(1)).endsWith(QStringLiteral("(deleted)")));

    sweepLeftoverTestVolumes();

    const QSet<QString> after = mountPoints();
    for (const QString& point : left) {
        EXPECT_FALSE(after.contains(point)) << point.toStdString() << " is still mounted";
        // The folder the killed test made for it went too.
        EXPECT_FALSE(QFileInfo::exists(point)) << point.toStdString();
    }
    for (const QString& device : devices)
        EXPECT_TRUE(detached(device)) << device.toStdString() << " still holds " << backingFileOf(device).toStdString();
    // The machine's own mounts stay (those of other tests running beside this one come and go in
    // the temporary folder).
    for (const QString& point : before) {
        if (!point.startsWith(QDir::tempPath() + QLatin1Char('/'))) {
            EXPECT_TRUE(after.contains(point)) << point.toStdString();
        }
    }
    EXPECT_TRUE(running.mounted() && after.contains(running.path()));
    EXPECT_FALSE(backingFileOf(running.device()).isEmpty());
}

} // namespace
} // namespace quillfern::testing
