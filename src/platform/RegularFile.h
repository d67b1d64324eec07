#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <optional>

class QFile;

namespace quillfern {

// A file at a path this program does not control, opened for reading so that nothing put under
// that name can block or fool the reader:
// - the open never waits: O_NONBLOCK, so a FIFO without a writer or a device answers at once, and
//   O_NOCTTY, so a terminal never becomes ours; O_CLOEXEC;
// - optionally O_NOFOLLOW, where the caller has already decided on the entry itself;
// - fstat on the open descriptor must show a regular file; a FIFO, socket, device or folder is
//   refused (`notRegular`), never read;
// - every read goes through that one descriptor, so all of it comes from the file that was checked.
// Reads use pread and leave the descriptor's offset alone. Any thread; one object per thread.
class RegularFile {
public:
    enum class Links { follow, refuse };
    enum class Failure { none, missing, notRegular, unreadable };

    static RegularFile open(const QString& path, Links links = Links::follow);

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return descriptor_ >= 0; }
    // Why it is not open: `missing` when nothing is at the path (or a folder on the way is missing).
    Failure failure() const { return failure_; }
    const struct stat& status() const { return status_; }
    std::int64_t size() const { return std::int64_t(status_.st_size); }

    // Up to `length` bytes at `offset`; fewer only at the end of the file. -1 on a read error.
    std::int64_t readAt(std::int64_t offset, char* buffer, std::int64_t length) const;
    // The whole file; none when it cannot be read or holds more than `limit` bytes.
    std::optional<QByteArray> readAll(std::int64_t limit = std::numeric_limits<std::int64_t>::max()) const;
    // Opens `device` read-only on a duplicate of the descriptor, for Qt's readers; the device owns
    // and closes the duplicate. Its reads move an offset this object does not use.
    bool openDevice(QFile& device) const;

private:
    int descriptor_ = -1;
    Failure failure_ = Failure::unreadable;
    struct stat status_ {};
};

// The whole regular file at `path` (links followed); none when it is missing, not a regular file,
// unreadable or larger than `limit`.
std::optional<QByteArray> readRegularFile(const QString& path,
                                          std::int64_t limit = std::numeric_limits<std::int64_t>::max());

} // namespace quillfern
