#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/FolderEventSource.h"
#include "platform/MainLoop.h"
#include "platform/PatientLook.h"
#include "watcher/ScreenshotMonitoring.h"
#include "watcher/WatcherStatus.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillfern {

class MountTable;
class SystemWakeSource;

// Watches one folder and tells the model about new screenshot files in it, about known files that
// disappeared from it, and about whether the folder can be watched at all. Main thread only, except
// `scan`, which works on a copied snapshot. Files are keyed by their absolute path.
class ScreenshotInboxMonitor final : public QObject, public ScreenshotMonitoring {
    Q_OBJECT

public:
    using PathProbe = std::function<bool(const QUrl&)>;

    // Size and modification time of a file, compared exactly.
    struct Fingerprint {
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds since the Unix epoch

        Date modifiedDate() const { return Date::fromUnixSeconds(double(modified) / 1e9); }
        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };

    // What tells one state of a file's bytes from another: the file's device and inode, its size,
    // and its modification and change times. The change time moves with every write, also one
    // that puts the modification time back.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0; // nanoseconds since the Unix epoch
        std::int64_t changed = 0;  // nanoseconds since the Unix epoch
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    struct Pending {
        Fingerprint fingerprint;
        Date firstSeen;
        std::int64_t attempts = 1; // scans that saw this fingerprint unchanged, the first included
        std::optional<Date> completeSince;
        // The stamp of the bytes whose decode failed: while the file keeps it, it is not decoded
        // again, since the same bytes give the same answer.
        std::optional<FileStamp> failedDecode;
    };

    struct ArrivalEvidence {
        Date firstSeen;
        std::int64_t datalessLooks = 0;
        bool isFromElsewhere = false; // once true, stays true
        friend bool operator==(const ArrivalEvidence&, const ArrivalEvidence&) = default;
    };

    // A file's creation date and the date it was added to its folder; each absent when the file
    // system does not record it. Copies and syncs get a new birth time on Linux but keep the
    // modification time, so the creation date is the earlier of the two.
    struct FileDates {
        std::optional<Date> created;
        std::optional<Date> addedToFolder;
    };
    using FileDatesReader = std::function<std::optional<FileDates>(const QString& path)>;

    struct PendingSummary {
        Fingerprint fingerprint;
        bool complete = false;
        std::optional<FileStamp> failedDecode;
    };

    // The input of one scan, copied from the watcher on the main thread.
    struct Snapshot {
        QString directory;
        bool full = false;
        std::optional<Date> baselineStart;
        QSet<QString> known;
        std::map<QString, PendingSummary> pending;
        std::map<QString, Fingerprint> ignored;
        std::map<QString, ArrivalEvidence> evidence;
        bool includesNonCaptureImages = false;
        PathProbe isDataless;
        PathProbe isSynced;
        PathProbe isVolumeMounted;
        PathProbe isServedVolume;
        // The folder meant, and how the folder at the path is looked at: a full scan of another
        // folder, or of one that cannot be searched, is no listing.
        std::optional<FolderIdentity> expectedIdentity;
        // The watch saw the folder itself moved or removed: where folders cannot be told apart, a
        // folder at the path now is another one.
        bool folderLeft = false;
        std::function<FolderLook(const QString&)> lookAtFolder;
        double localArrivalTolerance = 2.0;
        double recentCaptureInterval = 120.0;
        FileDatesReader fileDates;
    };

    // What one scan found about one file.
    struct Observation {
        QString url;
        std::optional<Fingerprint> fingerprint;
        std::optional<bool> decodesCompletely;
        std::optional<bool> isScreenCapture;
        bool isPlaceholder = false;
        std::optional<ArrivalEvidence> evidence;
        // Set when the decode test failed for the file's bytes (not for want of memory): their stamp.
        std::optional<FileStamp> failedDecode;
    };

    struct ScanResult {
        std::optional<std::vector<Observation>> observations; // none: the folder cannot be listed
        std::optional<WatcherStatus> unavailable;
        QSet<QString> baseline;
        std::vector<QString> removed; // sorted by path
        QSet<QString> absentPending;
        QSet<QString> absentIgnored;
        QSet<QString> absentEvidence;
    };

    struct ListedFile {
        QString url;
        std::optional<Fingerprint> fingerprint;
        std::optional<FileStamp> stamp;
        // The file number; reconciliation indexes the watched folder by it.
        std::optional<std::uint64_t> inode;
    };

    // Why the snapshot's folder cannot be listed as the watched folder, or none when it can (or
    // when the snapshot has no way to look).
    static std::optional<WatcherStatus> folderProblemOf(const Snapshot& snapshot);

    // Lower case, compared with a file's extension in lower case.
    static const std::array<QString, 5> imageExtensions;

    // What the watcher runs on: the clock, the main loop, the background runner (each folder's
    // looks and scans in the line of its volume) and the folder events, which must outlive it. After `start`, a wake and a change of the mount table
    // (a disk mounted, unmounted or renamed) reopen the folder and rescan it; either may be none.
    struct Environment {
        Clock* clock = nullptr;
        MainLoop* loop = nullptr;
        BackgroundRunner* runner = nullptr;
        FolderEventSource* folderEvents = nullptr;
        SystemWakeSource* wakeSource = nullptr;
        MountTable* mountTable = nullptr;
    };

    explicit ScreenshotInboxMonitor(Environment environment);
    // The watcher the running program uses, idle: the live clock, the process's main loop, the
    // watcher's own runner, the wake source and mount table, and inotify. Main thread, after the
    // application object exists.
    static std::shared_ptr<ScreenshotInboxMonitor> live();
    ~ScreenshotInboxMonitor() override;

    // ScreenshotMonitoring
    URLCallback onScreenshot() const override { return onScreenshot_; }
    void setOnScreenshot(URLCallback callback) override { onScreenshot_ = std::move(callback); }
    URLCallback onArrivedScreenshot() const override { return onArrivedScreenshot_; }
    void setOnArrivedScreenshot(URLCallback callback) override { onArrivedScreenshot_ = std::move(callback); }
    RemovalCallback onRemoval() const override { return onRemoval_; }
    void setOnRemoval(RemovalCallback callback) override { onRemoval_ = std::move(callback); }
    void setOnRename(RenameCallback callback) override { onRename_ = std::move(callback); }
    StatusCallback onStatusChange() const override { return onStatusChange_; }
    void setOnStatusChange(StatusCallback callback) override { onStatusChange_ = std::move(callback); }
    bool includesNonCaptureImages() const override { return includesNonCaptureImages_; }
    void setIncludesNonCaptureImages(bool includes) override;
    void setDirectory(const std::optional<QUrl>& folder) override;
    void setExpectedDirectoryIdentity(const std::optional<FolderIdentity>& identity) override;
    void start() override;
    std::vector<SeenArrival> unrecordedArrivals() const override;
    bool lookAtChangesNow(NoticeCallback looked) override;
    void takeInQueuedEvents() override;
    bool sawFolderLeave() const override { return folderLeft_; }
    // (ScreenshotInboxMonitorQuit.cpp)
    void lookBeforeQuit(std::chrono::milliseconds bound) override;
    void carryArrivals(std::vector<SeenArrival> arrivals) override;
    void setOnArrivalsSeen(NoticeCallback callback) override { onArrivalsSeen_ = std::move(callback); }

    // Settings and probes; the program leaves them at their initial values.
    double screenCaptureTagGracePeriod = 2.0;
    double localArrivalTolerance = 2.0;
    Duration reconciliationInterval = std::chrono::seconds(60);
    double recentCaptureInterval = 120.0;
    std::function<Date()> now;
    PathProbe isDataless;
    PathProbe isSynced;
    PathProbe isVolumeMounted;
    // Whether the folder lies on a volume served by another process or machine, which can stop
    // answering or go dead with no event: while watched it is looked at every few seconds.
    PathProbe isServedVolume;
    // How the watched folder's path is looked at (FolderLook::at); none skips the identity test.
    std::function<FolderLook(const QString&)> lookAtFolder;
    // Creation and added-to-folder dates (statx's birth time; Linux has no added-to-folder date).
    FileDatesReader fileDates;
    // The scan itself; tests of the scheduling replace it.
    std::function<ScanResult(const Snapshot&)> scanner;

    // Read-only views of the state, for tests and diagnostics.
    const QSet<QString>& knownURLs() const { return knownURLs_; }
    const std::map<QString, Pending>& pendingFiles() const { return pendingFiles_; }
    const std::map<QString, Fingerprint>& ignoredFiles() const { return ignoredFiles_; }
    const std::map<QString, ArrivalEvidence>& arrivalEvidence() const { return arrivalEvidence_; }
    std::optional<QString> directory() const { return directory_; }
    bool isRunning() const { return isRunning_; }
    std::optional<WatcherStatus> lastStatus() const { return lastStatus_; }
    std::int64_t generation() const { return generation_; }
    bool needsBaseline() const { return needsBaseline_; }
    bool isScanning() const { return isScanning_; }
    std::optional<bool> queuedScan() const { return queuedScan_; }
    std::optional<MonotonicTime> scanDeadline() const { return scanDeadline_; }
    bool scheduledScanIsFull() const { return scheduledScanIsFull_; }
    bool hasDirectorySource() const { return directorySource_ != nullptr; }
    bool hasPathSource() const { return pathSource_ != nullptr; }

    // The scan: off the main thread, on the snapshot only; never fails.
    static ScanResult scan(const Snapshot& snapshot);
    static std::optional<std::vector<ListedFile>> listImageFiles(const QString& folder);
    static std::optional<Fingerprint> fingerprint(const QString& path);
    // Whether the file decodes completely: its end marker is present and every row decodes, in
    // bounded memory. A symbolic link, FIFO or device under the name does not.
    static bool decodesCompletely(const QString& path);
    // The creation date is the earlier of the birth time and the modification time (either alone
    // where the file system records only one); no added-to-folder date.
    static std::optional<FileDates> readFileDates(const QString& path);

private:
    void startWatching();
    void handleDirectoryEvent(FolderEvents events);
    // The folders above the watched one: a change there (the folder moved back, a permission
    // given or taken) is followed within moments, not at the next periodic look.
    void watchPathAbove(const FolderEventSource::Prepared& prepared);
    void handlePathEvent();
    void followPathChange();
    void scheduleScan(Duration delay, bool full);
    void cancelScheduledScan();
    void startScan(bool full);
    void reopenAndRescan();
    void applyScanResult(const ScanResult& result, const Snapshot& snapshot);
    // Calls those waiting for a look begun before scan number `scan` started; all of them with none.
    void answerLookWaiters(std::optional<std::int64_t> scan);
    // Hands the next slice of ready files to the model, and posts the rest for a later turn.
    void handOffArrivals();
    void reconciliationTick();
    void connectSystemObservers();
    void report(WatcherStatus status);
    // What one look at the watched path found, off the main thread: why the folder cannot be
    // watched (none when nothing is known to be wrong), the status should opening it fail anyway,
    // and whether it can be listed.
    // The watches the main thread asked for come made from the same worker, since adding one waits
    // on the folder's file system as a look does.
    struct PathAnswer {
        std::optional<WatcherStatus> problem;
        WatcherStatus unreachable = WatcherStatus::notFound;
        bool listable = false;
        bool served = false; // on a volume that may stop answering with no event
        FolderEventSource::Prepared folderWatch;
        FolderEventSource::Prepared aboveWatch;
    };
    struct WatchesWanted {
        FolderEventSource::Preparer preparer;
        bool folder = false;
        bool above = false; // also made whenever the look finds a problem
    };
    void checkServedFolder();
    static PathAnswer lookAtWatchedPath(const Snapshot& snapshot, const WatchesWanted& wanted);
    void finishLook(const PathAnswer& answer);
    void applyLook(const PathAnswer& answer);

    Environment environment_;

    // Ready files the model has not been told of yet. A scan that finds many (a folder copied in,
    // a sync catching up) hands them over a slice per turn of the event loop, so that the window
    // answers between slices; each is dropped once the watcher is pointed elsewhere.
    struct Handoff {
        QUrl url;
        bool fromElsewhere = false;
        std::int64_t generation = 0;
        Date firstSeen;
    };
    std::deque<Handoff> handoffs_;
    bool handoffPosted_ = false;
    // What an earlier run saw arrive and never handed over, until a baseline has been taken.
    std::vector<SeenArrival> carried_;
    void takeCarriedArrivals();

    URLCallback onScreenshot_;
    URLCallback onArrivedScreenshot_;
    RemovalCallback onRemoval_;
    RenameCallback onRename_;
    StatusCallback onStatusChange_;
    NoticeCallback onArrivalsSeen_;
    bool includesNonCaptureImages_ = false;

    TimerHandle reconciliationTask_;
    TimerHandle scanTask_;
    bool hasScanTask_ = false;
    std::optional<MonotonicTime> scanDeadline_;
    bool scheduledScanIsFull_ = false;
    std::unique_ptr<FolderWatch> directorySource_;
    std::unique_ptr<FolderWatch> pathSource_;
    TimerHandle pathTask_;
    bool hasPathTask_ = false;
    // The look at the folder's path, one at a time, with a time limit; a new round at each
    // setDirectory.
    PatientLook<PathAnswer> look_;
    bool lookAgain_ = false;
    // The watches above are renewed by the next look (they are, too, whenever the folder is opened).
    bool pathWatchStale_ = false;
    TimerHandle servedCheck_;
    QSet<QString> knownURLs_;
    std::map<QString, Pending> pendingFiles_;
    std::map<QString, Fingerprint> ignoredFiles_;
    std::map<QString, ArrivalEvidence> arrivalEvidence_;
    std::optional<QString> directory_;
    std::optional<FolderIdentity> expectedIdentity_;
    // The watch saw the folder itself moved or removed since it was pointed at it. Where the folder
    // cannot be told from another made later at its path, a folder there is not taken for it until
    // the watcher is pointed at the path again; a volume that goes away and comes back is looked
    // at afresh.
    bool folderLeft_ = false;
    bool isRunning_ = false;
    std::optional<WatcherStatus> lastStatus_;
    std::vector<QMetaObject::Connection> systemObservers_;
    std::int64_t generation_ = 0;
    bool needsBaseline_ = false;
    // When the first look that takes the baseline began: a file changed since is new by its rule,
    // which the quit's own look follows while that look is under way.
    std::optional<Date> baselineStart_;
    bool isScanning_ = false;
    std::optional<bool> queuedScan_;
    // Scans started so far, and who waits for one started after they asked (lookAtChangesNow),
    // with the count at their asking.
    std::int64_t scansStarted_ = 0;
    struct LookWaiter {
        std::int64_t askedAfter = 0;
        NoticeCallback looked;
    };
    std::vector<LookWaiter> lookWaiters_;
};

} // namespace quillfern
