#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace quillfern {

// The mount points of this process's mount namespace, in the order the kernel lists them.
class MountPoints {
public:
    MountPoints() = default;
    explicit MountPoints(std::vector<QString> mountPoints);

    // Parses /proc/self/mountinfo text: the fifth field of each line, with the kernel's octal
    // escapes (\040 for a space, \011, \012, \134) undone. Lines it cannot read are skipped.
    static MountPoints parse(const QByteArray& mountinfo);
    // Reads and parses /proc/self/mountinfo now.
    static MountPoints read();

    const std::vector<QString>& mountPoints() const { return mountPoints_; }

    // The mount point whose path components lead the absolute, clean `path`'s, with the most
    // components; the first listed on ties. None when no mount point contains it.
    std::optional<QString> mountPointContaining(const QString& path) const;

    friend bool operator==(const MountPoints&, const MountPoints&) = default;

private:
    std::vector<QString> mountPoints_;
};

// The process's one mount table, re-read only when the kernel flags /proc/self/mountinfo as
// changed (POLLPRI), so probes cost no parsing. `changed` is emitted on the main thread after the
// snapshot is replaced.
class MountTable final : public QObject {
    Q_OBJECT

public:
    // Created on first use; create it on the main thread (the live dependencies do) so it can
    // listen for changes. Without an application object each snapshot is read afresh.
    static MountTable& shared();

    // Any thread.
    std::shared_ptr<const MountPoints> snapshot() const;

signals:
    void changed();

private:
    MountTable();
    void reload();

    mutable std::mutex mutex_;
    std::shared_ptr<const MountPoints> snapshot_;
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillfern
