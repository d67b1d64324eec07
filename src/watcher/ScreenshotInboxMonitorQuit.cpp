// The watcher's last look as the program quits: what landed in the folder since the last look is
// written down as seen arriving, so that the next start records it instead of counting it in its
// baseline.

#include "watcher/ScreenshotInboxMonitor.h"

#include "platform/MainThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillfern {

void ScreenshotInboxMonitor::lookBeforeQuit(std::chrono::milliseconds bound)
{
    assertMainThread();
    if (!isRunning_ || !directory_)
        return;
    // While the look that takes the baseline is under way, a file changed since it began is new
    // by its own rule, and one older is part of the baseline; before any such look began, nothing
    // tells a file that just landed from one that was there.
    if (needsBaseline_ && !baselineStart_)
        return;
    const bool baselineUnderWay = needsBaseline_;
    const Date newerThan = baselineStart_.value_or(Date());
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->directory = *directory_;
    snapshot->isVolumeMounted = isVolumeMounted;
    snapshot->expectedIdentity = expectedIdentity_;
    snapshot->lookAtFolder = lookAtFolder;
    struct Listing {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::vector<ListedFile>> files;
    };
    auto listing = std::make_shared<Listing>();
    // On a thread of its own, which the quit does not wait for past its bound: a share whose
    // server stopped answering holds it, not the quit. The events still queued for the folder say
    // no more than the listing does, which sees every file that landed before it.
    std::thread([snapshot, listing] {
        std::optional<std::vector<ListedFile>> files;
        try {
            // Another folder at the path (an empty mount point) has no arrivals of ours.
            if (!folderProblemOf(*snapshot))
                files = listImageFiles(snapshot->directory);
        } catch (...) {
            files.reset();
        }
        const std::lock_guard lock(listing->mutex);
        listing->files = std::move(files);
        listing->finished = true;
        listing->done.notify_all();
    }).detach();
    std::unique_lock lock(listing->mutex);
    if (!listing->done.wait_for(lock, bound, [&] { return listing->finished; }) || !listing->files)
        return;
    const Date seen = now ? now() : Date::fromUnixSeconds(0);
    for (const ListedFile& file : *listing->files) {
        if (!file.fingerprint || knownURLs_.contains(file.url) || arrivalEvidence_.contains(file.url))
            continue;
        if (baselineUnderWay && file.fingerprint->modifiedDate() < newerThan)
            continue;
        // A file looked at and found to be no screenshot stays so while it is unchanged.
        if (const auto ignored = ignoredFiles_.find(file.url); ignored != ignoredFiles_.end() && ignored->second == *file.fingerprint)
            continue;
        arrivalEvidence_.emplace(file.url, ArrivalEvidence{seen, 0, false});
    }
}

} // namespace quillfern
