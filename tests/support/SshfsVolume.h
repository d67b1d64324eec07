#pragma once

// A folder of this machine served over SFTP and mounted through sshfs, as a share on a server is:
// the SFTP server runs as a local program that sshfs talks to in place of ssh, so no network, keys
// or daemon are involved. Through FUSE every file gets a number the library gives as it meets it,
// and no birth time. Needs root (to mount FUSE), sshfs and the SFTP server (packages sshfs and
// openssh-sftp-server); `mounted()` is false with `refusal()` saying why where one is missing, and
// the test skips. Mounted on `mountPoint` (an existing folder) when one is given; unmounted when it
// goes, lazily when busy (TestVolumes.h says what a test that never gets there leaves).

#include "support/SystemTool.h"
#include "support/TestVolumes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace quillfern::testing {

class SshfsVolume {
public:
    explicit SshfsVolume(const QString& mountPoint = QString())
        : mountPoint_(mountPoint)
    {
        if (::geteuid() != 0) {
            refusal_ = QStringLiteral("mounting a FUSE share needs root");
            return;
        }
        const QString server = QStringLiteral("/usr/lib/openssh/sftp-server");
        if (QStandardPaths::findExecutable(QStringLiteral("sshfs")).isEmpty() || !QFile::exists(server)) {
            refusal_ = QStringLiteral("sshfs or the SFTP server is not installed (packages sshfs, openssh-sftp-server)");
            return;
        }
        QDir(dir_.path()).mkdir(QStringLiteral("served"));
        QDir(dir_.path()).mkdir(QStringLiteral("mnt"));
        // What sshfs runs in place of ssh: the server itself, whatever it is asked to connect to.
        const QString connect = dir_.filePath(QStringLiteral("sftp"));
        QFile script(connect);
        if (!script.open(QIODevice::WriteOnly)
            || script.write(QByteArray("#!/bin/sh\nexec ") + QFile::encodeName(server) + "\n") < 0) {
            refusal_ = QStringLiteral("could not write the connecting script");
            return;
        }
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        refusal_ = runSystemTool(QStringLiteral("sshfs"),
                                 {QStringLiteral("-o"), QStringLiteral("ssh_command=") + connect,
                                  QStringLiteral("localhost:") + dir_.filePath(QStringLiteral("served")), path()});
        mounted_ = refusal_.isEmpty();
        if (!mounted_)
            refusal_ = QStringLiteral("the share could not be mounted: ") + refusal_;
    }
    ~SshfsVolume()
    {
        if (mounted_)
            unmountTestVolume(path());
    }
    SshfsVolume(const SshfsVolume&) = delete;
    SshfsVolume& operator=(const SshfsVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& refusal() const { return refusal_; }
    QString path() const { return mountPoint_.isEmpty() ? dir_.filePath(QStringLiteral("mnt")) : mountPoint_; }
    QString path(const QString& name) const { return QDir(path()).filePath(name); }

private:
    QString mountPoint_;
    QTemporaryDir dir_{testVolumeFolderTemplate()};
    bool mounted_ = false;
    QString refusal_;
};

} // namespace quillfern::testing
