#include "platform/FolderEventSource.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <sys/inotify.h>
#include <unistd.h>

namespace quillfern {

namespace {

// IN_MODIFY stays out: a file being written would cost a full listing every few milliseconds,
// and the watcher's follow-up scans watch growth anyway. IN_CLOSE_WRITE marks the end of a write
// in place, which is how most screenshot tools on Linux save.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

// What the watches on the folders above a path listen for: a folder on the way made, removed,
// moved or renamed, or its permissions changed (IN_ATTRIB comes for a folder's own change and, by
// name, in the folder above it).
constexpr std::uint32_t kPathMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF
    | IN_DELETE_SELF | IN_ONLYDIR;

class InotifyFolderWatch final : public FolderWatch {
public:
    // Without `namesOnPath` the descriptor watches the folder itself; with it, each watch is on a
    // folder above a path and only its own changes and those of the one name on the path count.
    InotifyFolderWatch(int descriptor, FolderEventSource::Handler handler, std::map<int, QByteArray> namesOnPath = {})
        : descriptor_(descriptor)
        , handler_(std::move(handler))
        , namesOnPath_(std::move(namesOnPath))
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

    void deliverQueued() override { readEvents(); }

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
                const char* name = buffer + offset + sizeof(inotify_event);
                offset += ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
                if (namesOnPath_.empty()) {
                    any = true;
                    addFolderEvent(event, events);
                    pairMove(event, name, events);
                } else if (concernsPath(event, name)) {
                    any = true;
                    events.entriesChanged = true;
                }
            }
        }
        if (!any)
            return;
        // The handler may destroy this watch; nothing here is touched after it.
        const FolderEventSource::Handler handler = handler_;
        handler(events);
    }

    static void addFolderEvent(const inotify_event& event, FolderEvents& events)
    {
        if (event.mask & IN_MOVE_SELF)
            events.folderMoved = true;
        if (event.mask & IN_DELETE_SELF)
            events.folderDeleted = true;
        if (event.mask & (IN_UNMOUNT | IN_IGNORED))
            events.folderRevoked = true;
        if (event.mask & (IN_Q_OVERFLOW | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB))
            events.entriesChanged = true;
    }

    // The kernel gives the two halves of a rename within the folder one cookie, one after the
    // other; a half without the other (a move in from or out to another folder) is no rename.
    void pairMove(const inotify_event& event, const char* name, FolderEvents& events)
    {
        constexpr std::size_t kUnpaired = 64;
        if (event.len == 0 || event.cookie == 0)
            return;
        if (event.mask & IN_MOVED_FROM) {
            if (movedFrom_.size() >= kUnpaired)
                movedFrom_.clear();
            movedFrom_[event.cookie] = QByteArray(name);
        } else if (event.mask & IN_MOVED_TO) {
            const auto from = movedFrom_.find(event.cookie);
            if (from == movedFrom_.end())
                return;
            events.renames.emplace_back(from->second, QByteArray(name));
            movedFrom_.erase(from);
        }
    }

    // A change of the watched folder above itself, or of the one entry in it that the path goes
    // through; a home folder's other files come and go unheeded.
    bool concernsPath(const inotify_event& event, const char* name) const
    {
        if ((event.mask & IN_Q_OVERFLOW) || event.len == 0 || name[0] == '\0')
            return true;
        const auto found = namesOnPath_.find(event.wd);
        return found == namesOnPath_.end() || found->second == QByteArray(name);
    }

    int descriptor_;
    FolderEventSource::Handler handler_;
    std::map<int, QByteArray> namesOnPath_;
    std::map<std::uint32_t, QByteArray> movedFrom_;
    QSocketNotifier* notifier_;
};

// The descriptor with its watches added, or the errno that stopped them; `namesOnPath` as for
// InotifyFolderWatch. Closes the descriptor unless a watch took it.
struct PreparedInotifyWatch final : PreparedFolderWatch {
    ~PreparedInotifyWatch() override
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int descriptor = -1;
    int error = 0;
    std::map<int, QByteArray> namesOnPath;
};

std::shared_ptr<PreparedInotifyWatch> failedInotifyWatch(int error)
{
    auto prepared = std::make_shared<PreparedInotifyWatch>();
    prepared->error = error;
    return prepared;
}

FolderEventSource::Prepared prepareInotifyFolder(const QString& folderPath)
{
    const QByteArray path = QFile::encodeName(folderPath);
    if (path.isEmpty() || path.contains('\0'))
        return failedInotifyWatch(ENOENT);
    auto prepared = std::make_shared<PreparedInotifyWatch>();
    prepared->descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (prepared->descriptor < 0)
        return failedInotifyWatch(errno);
    if (::inotify_add_watch(prepared->descriptor, path.constData(), kWatchMask) < 0)
        return failedInotifyWatch(errno);
    return prepared;
}

FolderEventSource::Prepared prepareInotifyAbove(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (!encoded.startsWith('/') || encoded.contains('\0'))
        return failedInotifyWatch(ENOENT);
    auto prepared = std::make_shared<PreparedInotifyWatch>();
    prepared->descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (prepared->descriptor < 0)
        return failedInotifyWatch(errno);
    // Every folder from the path's parent up to "/" that can be watched now; one that is missing
    // or shut is skipped, and its making or opening shows as an event on the folder above it.
    QList<QByteArray> parts = encoded.split('/');
    parts.removeAll(QByteArray());
    int lastError = ENOENT;
    for (qsizetype depth = parts.size() - 1; depth >= 0; --depth) {
        QByteArray above("/");
        for (qsizetype i = 0; i < depth; ++i)
            above += (i == 0 ? QByteArray() : QByteArray("/")) + parts[i];
        const int watch = ::inotify_add_watch(prepared->descriptor, above.constData(), kPathMask);
        if (watch < 0) {
            lastError = errno;
            continue;
        }
        // Two names can share a folder when a link on the path leads back up; the deeper name is kept.
        prepared->namesOnPath.try_emplace(watch, parts[depth]);
    }
    if (prepared->namesOnPath.empty())
        return failedInotifyWatch(lastError);
    return prepared;
}

// Where a source prepares nothing: the path, opened by start() on the main thread.
struct DeferredFolderWatch final : PreparedFolderWatch {
    QString path;
    bool above = false;
};

} // namespace

FolderEventSource::Preparer FolderEventSource::preparer() const
{
    const auto deferred = [](bool above) {
        return [above](const QString& path) -> Prepared {
            auto prepared = std::make_shared<DeferredFolderWatch>();
            prepared->path = path;
            prepared->above = above;
            return prepared;
        };
    };
    return Preparer{deferred(false), deferred(true)};
}

FolderEventSource::OpenResult FolderEventSource::start(const Prepared& prepared, Handler handler)
{
    const auto* deferred = dynamic_cast<const DeferredFolderWatch*>(prepared.get());
    if (!deferred)
        return OpenResult{nullptr, ENOENT};
    return deferred->above ? openAbove(deferred->path, std::move(handler)) : open(deferred->path, std::move(handler));
}

FolderEventSource::Preparer LiveFolderEventSource::preparer() const
{
    return Preparer{&prepareInotifyFolder, &prepareInotifyAbove};
}

FolderEventSource::OpenResult LiveFolderEventSource::start(const Prepared& prepared, Handler handler)
{
    auto* inotify = dynamic_cast<PreparedInotifyWatch*>(prepared.get());
    if (!inotify)
        return FolderEventSource::start(prepared, std::move(handler));
    if (inotify->descriptor < 0)
        return OpenResult{nullptr, inotify->error != 0 ? inotify->error : EBADF};
    OpenResult result;
    // The watch takes the descriptor; a second start of the same preparation finds it spent.
    result.watch = std::make_unique<InotifyFolderWatch>(std::exchange(inotify->descriptor, -1), std::move(handler),
                                                        std::move(inotify->namesOnPath));
    return result;
}

FolderEventSource::OpenResult LiveFolderEventSource::open(const QString& folderPath, Handler handler)
{
    return start(prepareInotifyFolder(folderPath), std::move(handler));
}

FolderEventSource::OpenResult LiveFolderEventSource::openAbove(const QString& path, Handler handler)
{
    return start(prepareInotifyAbove(path), std::move(handler));
}

bool isResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == ENOMEM;
}

} // namespace quillfern
