#include "platform/FolderEventSource.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillfern {

namespace {

// IN_MODIFY stays out: a file being written would cost a full listing every few milliseconds,
// and the watcher's follow-up scans watch growth anyway. IN_CLOSE_WRITE marks the end of a write
// in place, which is how most screenshot tools on Linux save.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

class InotifyFolderWatch final : public FolderWatch {
public:
    InotifyFolderWatch(int descriptor, FolderEventSource::Handler handler)
        : descriptor_(descriptor)
        , handler_(std::move(handler))
        , notifier_(new QSocketNotifier(descriptor, QSocketNotifier::Read))
    {
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { readEvents(); });
    }

    ~InotifyFolderWatch() override
    {
        // We may be inside the notifier's own signal, so it is disabled now and deleted later.
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_, nullptr, nullptr, nullptr);
        notifier_->deleteLater();
        ::close(descriptor_);
    }

private:
    void readEvents()
    {
        FolderEvents events;
        bool any = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break; // EAGAIN: everything queued has been read
            for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
                inotify_event event;
                std::memcpy(&event, buffer + offset, sizeof event);
                offset += ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
                any = true;
                if (event.mask & IN_MOVE_SELF)
                    events.folderMoved = true;
                if (event.mask & IN_DELETE_SELF)
                    events.folderDeleted = true;
                if (event.mask & (IN_UNMOUNT | IN_IGNORED))
                    events.folderRevoked = true;
                if (event.mask & (IN_Q_OVERFLOW | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB))
                    events.entriesChanged = true;
            }
        }
        if (!any)
            return;
        // The handler may destroy this watch; nothing here is touched after it.
        const FolderEventSource::Handler handler = handler_;
        handler(events);
    }

    int descriptor_;
    FolderEventSource::Handler handler_;
    QSocketNotifier* notifier_;
};

} // namespace

FolderEventSource::OpenResult LiveFolderEventSource::open(const QString& folderPath, Handler handler)
{
    OpenResult result;
    const int descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        result.error = errno;
        return result;
    }
    const QByteArray path = QFile::encodeName(folderPath);
    if (path.isEmpty() || path.contains('\0')) {
        ::close(descriptor);
        result.error = ENOENT;
        return result;
    }
    if (::inotify_add_watch(descriptor, path.constData(), kWatchMask) < 0) {
        result.error = errno;
        ::close(descriptor);
        return result;
    }
    result.watch = std::make_unique<InotifyFolderWatch>(descriptor, std::move(handler));
    return result;
}

bool isResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == ENOMEM;
}

} // namespace quillfern
