#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillfern {

RegularFile RegularFile::open(const QString& path, Links links)
{
    RegularFile file;
    if (path.isEmpty()) {
        file.failure_ = Failure::missing;
        return file;
    }
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    int descriptor;
    do {
        descriptor = ::open(QFile::encodeName(path).constData(), flags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // ENXIO: a socket, or a FIFO opened this way for writing; ELOOP: a link where none may be.
        file.failure_ = errno == ENOENT || errno == ENOTDIR ? Failure::missing
            : errno == ENXIO || errno == ELOOP              ? Failure::notRegular
                                                            : Failure::unreadable;
        return file;
    }
    if (::fstat(descriptor, &file.status_) != 0) {
        ::close(descriptor);
        return file;
    }
    if (!S_ISREG(file.status_.st_mode)) {
        ::close(descriptor);
        file.failure_ = Failure::notRegular;
        return file;
    }
    file.descriptor_ = descriptor;
    file.failure_ = Failure::none;
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : descriptor_(other.descriptor_)
    , failure_(other.failure_)
    , status_(other.status_)
{
    other.descriptor_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = other.descriptor_;
        failure_ = other.failure_;
        status_ = other.status_;
        other.descriptor_ = -1;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::int64_t RegularFile::readAt(std::int64_t offset, char* buffer, std::int64_t length) const
{
    if (descriptor_ < 0 || offset < 0 || length < 0)
        return -1;
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptor_, buffer + done, std::size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::optional<QByteArray> RegularFile::readAll(std::int64_t limit) const
{
    if (descriptor_ < 0)
        return std::nullopt;
    // A file already larger than the limit is refused before a byte of it is read (a sparse file
    // of gigabytes costs nothing on disk and everything in memory).
    if (size() > limit)
        return std::nullopt;
    // The size from fstat is a hint only: the file may grow or shrink while it is read. The room
    // for what it says is taken at once and read into in place: a buffer grown as the bytes come
    // is copied into fresh memory again and again, which for a record file of a hundred megabytes
    // cost seconds of copies and page faults before its first byte was decoded. One byte more
    // than the size tells, without another read, whether the file has grown since.
    const std::int64_t room = limit < std::numeric_limits<std::int64_t>::max() ? limit + 1 : limit;
    QByteArray bytes(qsizetype(std::min(size(), limit)) + 1, Qt::Uninitialized);
    std::int64_t offset = 0;
    for (;;) {
        // The file grew: the room doubles, up to one byte past the limit.
        if (offset == bytes.size())
            bytes.resize(qsizetype(std::min(offset * 2, room)));
        const std::int64_t got = readAt(offset, bytes.data() + offset, std::int64_t(bytes.size()) - offset);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        offset += got;
        if (offset > limit)
            return std::nullopt;
    }
    bytes.truncate(qsizetype(offset));
    return bytes;
}

bool RegularFile::openDevice(QFile& device) const
{
    if (descriptor_ < 0)
        return false;
    const int duplicate = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0)
        return false;
    if (!device.open(duplicate, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(duplicate);
        return false;
    }
    return true;
}

std::optional<QByteArray> readRegularFile(const QString& path, std::int64_t limit)
{
    return RegularFile::open(path).readAll(limit);
}

} // namespace quillfern
