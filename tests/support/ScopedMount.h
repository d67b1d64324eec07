#pragma once

// Mounts for tests of a watched folder whose volume comes and goes: a tmpfs that holds the files,
// and a bind mount of it onto the folder the program watches, which can be taken away and put
// back (the same folder, as a disk unplugged and plugged in again). A mount still up when its
// object goes is taken down, lazily; the tmpfs carries its test program's and process's names, so
// that a later run takes down one a killed test left (TestVolumes.h). Mounting needs root; `error`
// says why it was refused.

#include "support/TestVolumes.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace quillfern::testing {

class ScopedMount {
public:
    static ScopedMount tmpfs(const QString& at, const QByteArray& options = "size=16m")
    {
        return ScopedMount(QFile::encodeName(testVolumeSourceName()), at, "tmpfs", 0, options);
    }
    static ScopedMount bind(const QString& from, const QString& at)
    {
        return ScopedMount(QFile::encodeName(from), at, QByteArray(), MS_BIND, QByteArray());
    }
    ~ScopedMount() { unmount(); }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool mounted() const { return mounted_; }
    QString error() const { return QString::fromLocal8Bit(std::strerror(error_)); }
    void unmount()
    {
        if (mounted_)
            (void)::umount2(at_.constData(), MNT_DETACH);
        mounted_ = false;
    }
    // The same mount once more, after unmount().
    bool mountAgain()
    {
        if (mounted_)
            return true;
        mounted_ = ::mount(source_.constData(), at_.constData(), type_.isEmpty() ? nullptr : type_.constData(), flags_,
                           data_.isEmpty() ? nullptr : data_.constData())
                   == 0;
        error_ = mounted_ ? 0 : errno;
        return mounted_;
    }

private:
    ScopedMount(QByteArray source, const QString& at, QByteArray type, unsigned long flags, QByteArray data)
        : source_(std::move(source))
        , at_(QFile::encodeName(at))
        , type_(std::move(type))
        , flags_(flags)
        , data_(std::move(data))
    {
        mountAgain();
    }

    QByteArray source_;
    QByteArray at_;
    QByteArray type_;
    unsigned long flags_ = 0;
    QByteArray data_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace quillfern::testing
