#pragma once

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

namespace quillfern::testing {

// Counts the whole writes of one file from the moment it is made: each save puts a finished file
// in place under the name (a rename over it, or a link when it was absent). The kernel queues the
// event inside the write itself, so the count is exact at once, with no waiting.
class RecordFileWrites {
public:
    explicit RecordFileWrites(const QString& path)
        : name_(QFileInfo(path).fileName().toUtf8())
        , descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor_ >= 0)
            ::inotify_add_watch(descriptor_, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                IN_MOVED_TO | IN_CREATE);
    }
    ~RecordFileWrites()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    RecordFileWrites(const RecordFileWrites&) = delete;
    RecordFileWrites& operator=(const RecordFileWrites&) = delete;

    // The writes so far; -1 when the folder could not be watched.
    int count()
    {
        if (descriptor_ < 0)
            return -1;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length <= 0)
                return count_;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && name_ == event->name)
                    ++count_;
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QByteArray name_;
    int descriptor_;
    int count_ = 0;
};

} // namespace quillfern::testing
