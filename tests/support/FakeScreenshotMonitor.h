#pragma once

#include "support/CallLog.h"
#include "watcher/ScreenshotMonitoring.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// Holds the model's callbacks so a test can fire them, and records where it was pointed.
class FakeScreenshotMonitor final : public ScreenshotMonitoring {
public:
    URLCallback onScreenshot() const override { return screenshot; }
    void setOnScreenshot(URLCallback callback) override { screenshot = std::move(callback); }
    URLCallback onArrivedScreenshot() const override { return arrived; }
    void setOnArrivedScreenshot(URLCallback callback) override { arrived = std::move(callback); }
    RemovalCallback onRemoval() const override { return removal; }
    void setOnRemoval(RemovalCallback callback) override { removal = std::move(callback); }
    StatusCallback onStatusChange() const override { return statusChange; }
    void setOnStatusChange(StatusCallback callback) override { statusChange = std::move(callback); }
    bool includesNonCaptureImages() const override { return includesNonCapture; }
    void setIncludesNonCaptureImages(bool includes) override { includesNonCapture = includes; }
    void setDirectory(const std::optional<QUrl>& folder) override
    {
        CallLog::note(log, "monitor.setDirectory");
        directories.push_back(folder);
        if (onSetDirectory)
            onSetDirectory(folder);
    }
    std::vector<SeenArrival> unrecordedArrivals() const override { return unrecorded; }
    bool lookAtChangesNow(NoticeCallback looked) override
    {
        if (!changesNotLookedAt)
            return false;
        lookWaiters.push_back(std::move(looked));
        return true;
    }
    // The quit's last look at the folder: it finds `foundAtQuit` (they join the unrecorded
    // arrivals), and `duringQuitLook` runs while it looks.
    void lookBeforeQuit(std::chrono::milliseconds) override
    {
        CallLog::note(log, "monitor.lookBeforeQuit");
        if (duringQuitLook)
            duringQuitLook();
        unrecorded.insert(unrecorded.end(), foundAtQuit.begin(), foundAtQuit.end());
        foundAtQuit.clear();
    }
    void carryArrivals(std::vector<SeenArrival> arrivals) override
    {
        CallLog::note(log, "monitor.carryArrivals");
        carried = std::move(arrivals);
    }
    void start() override
    {
        CallLog::note(log, "monitor.start");
        ++starts;
        if (onStart)
            onStart();
    }

    // Fire the installed callbacks as the watcher would; an empty one is skipped.
    // The model reads each arrival's file in the background: `afterReport` lets that finish.
    void reportScreenshot(const QUrl& url) const
    {
        if (screenshot)
            screenshot(url);
        if (afterReport)
            afterReport();
    }
    void reportArrived(const QUrl& url) const
    {
        if (arrived)
            arrived(url);
        if (afterReport)
            afterReport();
    }
    void reportRemoval(const std::vector<QUrl>& urls) const { if (removal) removal(urls); }
    void reportStatus(WatcherStatus status) const { if (statusChange) statusChange(status); }
    // The look asked for by lookAtChangesNow is done: the folder is quiet again.
    void finishLook()
    {
        changesNotLookedAt = false;
        for (const NoticeCallback& looked : std::exchange(lookWaiters, {}))
            looked();
    }

    URLCallback screenshot;
    URLCallback arrived;
    std::function<void()> afterReport;
    RemovalCallback removal;
    StatusCallback statusChange;
    bool includesNonCapture = false;
    std::vector<std::optional<QUrl>> directories;
    int starts = 0;
    // What the watcher would say it saw arrive and has not handed over, and what it was given.
    std::vector<SeenArrival> unrecorded;
    std::vector<SeenArrival> carried;
    std::vector<SeenArrival> foundAtQuit;
    std::function<void()> duringQuitLook;
    // Whether the folder changed and the watcher has not looked yet; who waits for its look.
    bool changesNotLookedAt = false;
    std::vector<NoticeCallback> lookWaiters;
    // Run inside the calls, as the watcher reports synchronously from within them.
    std::function<void(const std::optional<QUrl>&)> onSetDirectory;
    std::function<void()> onStart;
    CallLog* log = nullptr;
};

} // namespace quillfern
