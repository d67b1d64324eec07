#pragma once

// A small exFAT volume (8 MB) mounted through FUSE on a loop device, as a USB stick is where the
// kernel has no exFAT of its own: every entry shows mode 0777, a chmod succeeds without changing
// it, and renames know no RENAME_NOREPLACE. Needs root, mkfs.exfat (exfatprogs) and
// mount.exfat-fuse (exfat-fuse); `mounted()` is false with `refusal()` saying why where one is
// missing, and the test skips.

#include "support/SystemTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace quillfern::testing {

class ExfatVolume {
public:
    ExfatVolume()
    {
        if (::geteuid() != 0) {
            refusal_ = QStringLiteral("mounting an exFAT volume needs root");
            return;
        }
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty()) {
                refusal_ = QStringLiteral("%1 is not installed (packages exfatprogs, exfat-fuse)").arg(QLatin1String(tool));
                return;
            }
        }
        const QString image = dir_.filePath(QStringLiteral("exfat.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(8 * 1024 * 1024)) {
            refusal_ = QStringLiteral("could not write the volume's image");
            return;
        }
        file.close();
        QDir(dir_.path()).mkdir(QStringLiteral("mnt"));
        refusal_ = run(QStringLiteral("mkfs.exfat"), {image});
        if (refusal_.isEmpty())
            refusal_ = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), QStringLiteral("-t"),
                                                     QStringLiteral("exfat-fuse"), image, path()});
        if (!refusal_.isEmpty())
            refusal_ = QStringLiteral("the exFAT volume could not be made or mounted: ") + refusal_;
        else
            mounted_ = true;
    }
    ~ExfatVolume()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {path()});
    }
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& refusal() const { return refusal_; }
    QString path() const { return dir_.filePath(QStringLiteral("mnt")); }

private:
    static QString run(const QString& program, const QStringList& arguments) { return runSystemTool(program, arguments); }

    QTemporaryDir dir_;
    bool mounted_ = false;
    QString refusal_;
};

} // namespace quillfern::testing
