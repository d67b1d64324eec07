#pragma once

#include "platform/FolderLook.h"
#include "records/SeenArrival.h"
#include "watcher/WatcherStatus.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// The folder watcher, as the model drives it. Main thread only; the callbacks are called on the
// main thread, synchronously, and an empty one is skipped.
class ScreenshotMonitoring {
public:
    using URLCallback = std::function<void(const QUrl&)>;
    using RemovalCallback = std::function<void(const std::vector<QUrl>&)>;
    using StatusCallback = std::function<void(WatcherStatus)>;
    using NoticeCallback = std::function<void()>;

    virtual ~ScreenshotMonitoring() = default;

    virtual URLCallback onScreenshot() const = 0;
    virtual void setOnScreenshot(URLCallback callback) = 0;
    virtual URLCallback onArrivedScreenshot() const = 0;
    virtual void setOnArrivedScreenshot(URLCallback callback) = 0;
    virtual RemovalCallback onRemoval() const = 0;
    virtual void setOnRemoval(RemovalCallback callback) = 0;
    virtual StatusCallback onStatusChange() const = 0;
    virtual void setOnStatusChange(StatusCallback callback) = 0;

    virtual bool includesNonCaptureImages() const = 0;
    virtual void setIncludesNonCaptureImages(bool includes) = 0;

    // Points the watcher at a folder, or at none. Pointed again at the folder it watches (a retry),
    // it keeps what it saw arrive there and has not handed over.
    virtual void setDirectory(const std::optional<QUrl>& folder) = 0;
    // The identity of the folder meant, for the next setDirectory: a folder at the path with
    // another identity counts as away, and nothing in it counts as the watched folder's. None
    // takes whatever folder is at the path. A watcher that cannot tell folders apart ignores it.
    virtual void setExpectedDirectoryIdentity(const std::optional<FolderIdentity>&) {}
    virtual void start() = 0;

    // The files seen arriving in the watched folder that have not been handed to the callbacks
    // yet: still being looked at, or ready and waiting for their turn. The record file keeps them
    // across a quit. A watcher that hands every file over at once has none.
    virtual std::vector<SeenArrival> unrecordedArrivals() const { return {}; }
    // Whether the watched folder may have changed since the watcher last looked at it: it has been
    // told of changes it has not looked at yet (it gathers them for a moment before it looks), or
    // a look is under way. If so, it looks now rather than when the moment is over, calls `looked`
    // once a look begun after this call has been taken in, and returns true; a file that landed
    // before the call is then among the unrecorded arrivals, or handed over. Otherwise it returns
    // false and never calls `looked`. Main thread; `looked` is called on it, and may be called
    // without a look when the watcher stops watching the folder first.
    virtual bool lookAtChangesNow(NoticeCallback looked)
    {
        (void)looked;
        return false;
    }
    // Whether the watch saw the watched folder itself moved or removed since the watcher was
    // pointed at it, and its volume has not gone away since: whatever is at the path now may be
    // another folder, and tells nothing of the records. Main thread.
    virtual bool sawFolderLeave() const { return false; }
    // Takes in now the folder's events that the system has queued and the main loop has not read
    // yet (a rename's two halves among them), as their own delivery would, so that whoever judges
    // a file missing next knows what was renamed before it looked. Main thread; the callbacks
    // may run from inside it.
    virtual void takeInQueuedEvents() {}
    // As the program quits: lists the watched folder once, waiting at most `bound`, so that a file
    // that landed since the last look is among the unrecorded arrivals too. Main thread.
    virtual void lookBeforeQuit(std::chrono::milliseconds bound) { (void)bound; }
    // Called after a look that saw files arrive that were not among the unrecorded arrivals
    // before, once per look: the record file can note them before a kill could lose them.
    virtual void setOnArrivalsSeen(NoticeCallback) {}
    // Files an earlier run saw arrive and never handed over: until a baseline of their folder has
    // been taken, setDirectory on it looks at them as new files instead of counting them in the
    // baseline, with the evidence of when they were first seen.
    virtual void carryArrivals(std::vector<SeenArrival>) {}
    // Called for a file of the watched folder renamed within it, as the system reported the rename
    // itself (not a file gone and another come), before the look that finds the change. A watcher
    // that cannot tell renames never calls it.
    using RenameCallback = std::function<void(const QUrl& from, const QUrl& to)>;
    virtual void setOnRename(RenameCallback) {}
};

} // namespace quillfern
