#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillfern {

// What one delivery of folder events carried: every event the kernel had queued at that moment,
// ORed together, so a burst costs one call.
struct FolderEvents {
    bool entriesChanged = false; // something about an entry inside changed, or events were lost
    bool folderMoved = false;    // the folder itself was moved or renamed
    bool folderDeleted = false;  // the folder itself was deleted
    bool folderRevoked = false;  // its file system went away, or the kernel dropped the watch
    // Entries renamed within the folder, old name and new name, as the kernel paired them: a
    // rename, never a copy and a removal.
    std::vector<std::pair<QByteArray, QByteArray>> renames = {};

    bool folderGone() const { return folderMoved || folderDeleted || folderRevoked; }
};

// One open watch on a folder. Destroying it stops the events and closes its descriptor; that is
// allowed from inside its own handler.
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    // Main thread. Delivers now, through the handler, what the kernel holds for the watch and the
    // main loop has not read yet, so that whoever asks sees a change made a moment ago. Nothing
    // held, nothing delivered. The handler may destroy the watch.
    virtual void deliverQueued() {}
};

// The kernel's side of a watch, made on any thread: adding a watch waits on the folder's file
// system, which a stopped network or FUSE server can hold for good. It delivers nothing until
// started; dropped unstarted, it lets its descriptor go.
class PreparedFolderWatch {
public:
    virtual ~PreparedFolderWatch() = default;
};

// Opens watches on folders. Events are delivered on the main thread.
class FolderEventSource {
public:
    using Handler = std::function<void(FolderEvents)>;

    struct OpenResult {
        std::unique_ptr<FolderWatch> watch; // none when opening failed
        int error = 0;                      // errno of the failure
    };

    using Prepared = std::shared_ptr<PreparedFolderWatch>;
    // Makes the watches of open() (`folder`) and openAbove() (`above`) on any thread; neither
    // touches the source, so they may outlive it.
    struct Preparer {
        std::function<Prepared(const QString& folderPath)> folder;
        std::function<Prepared(const QString& path)> above;
    };

    // Main thread. The default prepares nothing and leaves the opening to start().
    virtual Preparer preparer() const;
    // Main thread. A watch from preparer() delivering from now on, or what stopped its opening.
    virtual OpenResult start(const Prepared& prepared, Handler handler);

    virtual ~FolderEventSource() = default;

    // Main thread only.
    virtual OpenResult open(const QString& folderPath, Handler handler) = 0;

    // Main thread only. Watches the folders above an absolute path, from its parent up to "/", for
    // what can make the path lead to a folder again or stop doing so: a folder on the way made,
    // removed, moved in or out, or its permissions changed. Each delivery says only that
    // something on the way changed (`entriesChanged`); a source without such watches opens none.
    virtual OpenResult openAbove(const QString& path, Handler handler)
    {
        (void)path;
        (void)handler;
        return OpenResult{nullptr, ENOSYS};
    }
};

// inotify on the folder, read on the main thread through a QSocketNotifier. Holds no descriptor on
// the folder itself, so the watch never keeps its disk from being unmounted.
class LiveFolderEventSource final : public FolderEventSource {
public:
    OpenResult open(const QString& folderPath, Handler handler) override;
    OpenResult openAbove(const QString& path, Handler handler) override;
    Preparer preparer() const override;
    OpenResult start(const Prepared& prepared, Handler handler) override;
};

// Whether an open failed for want of kernel resources (descriptors, watches, memory) rather than
// for a reason about the folder.
bool isResourceShortage(int error);

} // namespace quillfern
