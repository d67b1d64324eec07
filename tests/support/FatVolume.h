#pragma once

// A small empty FAT12 volume (1.44 MB) mounted through a loop device, for the file system that
// ignores the case of names. Mounting needs root and a kernel with vfat; `mounted()` is false with
// `refusal()` saying why where either is missing, and the test skips. Unmounted when it goes, lazily
// when busy (TestVolumes.h says what a test that never gets there leaves).

#include "support/SystemTool.h"
#include "support/TestVolumes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>

namespace quillfern::testing {

class FatVolume {
public:
    FatVolume()
    {
        if (::geteuid() != 0) {
            refusal_ = QStringLiteral("mounting a FAT volume needs root");
            return;
        }
        QFile file(image());
        if (!file.open(QIODevice::WriteOnly) || file.write(emptyImage()) != kSectors * kSectorSize) {
            refusal_ = QStringLiteral("could not write the volume's image");
            return;
        }
        file.close();
        QDir(dir_.path()).mkdir(QStringLiteral("mnt"));
        const QString result = run({QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"), QStringLiteral("vfat"),
                                    image(), path()});
        if (!result.isEmpty())
            refusal_ = QStringLiteral("the FAT volume could not be mounted: ") + result;
        else
            mounted_ = true;
    }
    ~FatVolume()
    {
        if (mounted_)
            unmountTestVolume(path());
        if (!ownLoop_.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), ownLoop_});
    }
    // The same disk unplugged and plugged in again on another device node: the image is attached
    // to a second loop device while the first still holds it, then mounted from there. Empty when
    // that worked, else what failed.
    QString moveToAnotherLoopDevice()
    {
        if (!mounted_ || !ownLoop_.isEmpty())
            return QStringLiteral("the volume is not mounted, or was moved already");
        QProcess attach;
        attach.start(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image()});
        if (!attach.waitForFinished(kLastGuardMs) || attach.exitCode() != 0)
            return QStringLiteral("losetup failed: ") + QString::fromLocal8Bit(attach.readAllStandardError()).trimmed();
        ownLoop_ = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
        if (QProcess::execute(QStringLiteral("umount"), {path()}) != 0)
            return QStringLiteral("umount failed");
        mounted_ = false;
        const QString result = run({QStringLiteral("-t"), QStringLiteral("vfat"), ownLoop_, path()});
        mounted_ = result.isEmpty();
        return result;
    }
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& refusal() const { return refusal_; }
    QString path() const { return dir_.filePath(QStringLiteral("mnt")); }
    QString path(const QString& name) const { return QDir(path()).filePath(name); }
    QString image() const { return dir_.filePath(QStringLiteral("fat.img")); }

private:
    static constexpr int kSectorSize = 512;
    static constexpr int kSectors = 2880;

    // Boot sector, two FATs of nine sectors and a root folder of 224 entries, as a formatter lays
    // out a 1.44 MB floppy.
    static QByteArray emptyImage()
    {
        QByteArray image(kSectors * kSectorSize, '\0');
        auto* bytes = reinterpret_cast<uchar*>(image.data());
        const char jump[] = "\xEB\x3C\x90QFTEST  ";
        std::copy(jump, jump + 11, image.data());
        qToLittleEndian<quint16>(kSectorSize, bytes + 11);
        bytes[13] = 1;                               // sectors per cluster
        qToLittleEndian<quint16>(1, bytes + 14);     // reserved sectors
        bytes[16] = 2;                               // FATs
        qToLittleEndian<quint16>(224, bytes + 17);   // root entries
        qToLittleEndian<quint16>(kSectors, bytes + 19);
        bytes[21] = 0xF0;                            // media
        qToLittleEndian<quint16>(9, bytes + 22);     // sectors per FAT
        qToLittleEndian<quint16>(18, bytes + 24);    // sectors per track
        qToLittleEndian<quint16>(2, bytes + 26);     // heads
        bytes[38] = 0x29;
        const char label[] = "NO NAME    FAT12   ";
        std::copy(label, label + 19, image.data() + 43);
        bytes[510] = 0x55;
        bytes[511] = 0xAA;
        for (const int fat : {1, 10}) {
            bytes[fat * kSectorSize] = 0xF0;
            bytes[fat * kSectorSize + 1] = 0xFF;
            bytes[fat * kSectorSize + 2] = 0xFF;
        }
        return image;
    }

    // Empty when the mount succeeded, else what it said.
    static QString run(const QStringList& arguments) { return runSystemTool(QStringLiteral("mount"), arguments); }

    QTemporaryDir dir_{testVolumeFolderTemplate()};
    bool mounted_ = false;
    // The loop device the volume was moved to, detached at the end.
    QString ownLoop_;
    QString refusal_;
};

} // namespace quillfern::testing
