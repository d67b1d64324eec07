#pragma once

// The part of reconciliation that looks at the disk: pure functions of their arguments, run off
// the main thread on value snapshots of the records. Nothing here reaches the model.

#include "model/RecordPaths.h"
#include "platform/FolderLook.h"
#include "records/FileIdentity.h"
#include "records/ScreenshotItem.h"
#include "services/SecurityScopeAccess.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quillfern {

// One record as the run found it on the main thread.
struct ReconcileInput {
    QUuid id;
    QUrl url;
    std::optional<QByteArray> bookmark;
    std::optional<FileIdentity> identity;
};

// The inputs of the records in `ids` (every record without), in list order. Any thread.
std::vector<ReconcileInput> reconcileInputsOf(const std::vector<ScreenshotItem>& items,
                                              const std::optional<QSet<QUuid>>& ids);

// What the examination may know besides the records. The probes and the scope service are called
// off the main thread and must be safe there.
struct ReconcileEnvironment {
    using URLProbe = std::function<bool(const QUrl&)>;

    std::optional<QUrl> watchFolder;
    std::optional<WatchFolderPaths> watchFolderPaths;
    // The model holds access to the watched folder.
    bool hasFolderAccess = false;
    // The record path key of every record: a file already tracked is never taken by another.
    QSet<QString> trackedPaths;
    std::shared_ptr<SecurityScopeAccess> scope;
    URLProbe isInTrash;
    std::function<std::optional<FileIdentity>(const QUrl&)> fileIdentity;
    URLProbe fileExists;
    URLProbe isFolderReachable;
    // The watched folder's identity and how its path is looked at: a folder at the path with
    // another identity, or one that cannot be searched, is away. No look skips the test.
    std::optional<FolderIdentity> watchFolderIdentity;
    std::function<FolderLook(const QUrl&)> lookAtFolder;
    // Nothing is at the path (ENOENT, ENOTDIR); none counts every file not found as absent. A file
    // out of sight for another reason makes its record unavailable, never gone.
    URLProbe isFileAbsent;
    // What the Trash holds of items gone from these URLs: the items whose Trash entries record
    // them as trashed from each (FileOperations::trashedFrom). None finds nothing there.
    std::function<QHash<QUrl, std::vector<QUrl>>(const std::vector<QUrl>&)> trashedFrom;
    URLProbe isDataless;
    URLProbe isUbiquitous;
    // Called off the main thread once every record is examined, before the folder is looked at
    // again to confirm what went missing (tests take the folder away there).
    std::function<void()> afterExamination;
    // Renames the watcher saw as such inside the watched folder, old path -> new path (standardized):
    // on a volume whose file numbers do not last, the one way besides a journal of ours to tell a
    // record's file renamed from a copy of it with the same size and times.
    QHash<QString, QString> seenRenames;
    // The watcher saw the watched folder itself leave its path: whatever is at the path now may be
    // another folder (on a volume that cannot tell folders apart), and no file is gone for missing
    // there.
    bool watchedFolderAway = false;
};

// The file is there: where it is now and what was learned of it.
struct ReconcilePresent {
    QUrl url;
    // The URL the bookmark led to, through which access to the file is opened.
    std::optional<QUrl> scopedURL;
    // A new bookmark to keep, because the old one was stale.
    std::optional<QByteArray> refreshedBookmark;
    std::optional<FileIdentity> identity;
    // Found by searching the watched folder for the record's identity.
    bool foundByIdentity = false;
    // The file's content lives only in the cloud.
    bool isEvicted = false;
    // Evicted, and the file is a cloud drive's item.
    bool isICloud = false;
    friend bool operator==(const ReconcilePresent&, const ReconcilePresent&) = default;
};

// The verdict for one record: present, gone (in the Trash, or vanished from the reachable watched
// folder: the record goes) or unavailable (cannot be reached now but may come back: it lives
// outside the watched folder, or the folder is away).
struct ReconcileOutcome {
    using Present = ReconcilePresent;
    struct Gone {
        // Missing from the watched folder, rather than found in the Trash: one of the kind the
        // apply step holds back when a run finds most of the folder missing at once.
        bool vanished = false;
        friend bool operator==(const Gone&, const Gone&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };

    std::variant<Present, Gone, Unavailable> value;

    const Present* present() const { return std::get_if<Present>(&value); }
    bool isGone() const { return std::holds_alternative<Gone>(value); }
    bool isUnavailable() const { return std::holds_alternative<Unavailable>(value); }

    friend bool operator==(const ReconcileOutcome&, const ReconcileOutcome&) = default;
};

using ReconcileOutcomes = QHash<QUuid, ReconcileOutcome>;
// File number -> paths, relative to the watched folder, of its image files with that number: the
// folder's own in listing order, then those of its subfolders.
using WatchFolderIndex = QHash<std::uint64_t, std::vector<QString>>;

// The image files of the watched folder and of its subfolders (a few levels deep, on its volume,
// hidden names skipped, links not followed) by file number, from the listings alone; empty when
// the folder is unknown or cannot be listed. A screenshot moved into a subfolder is found by it.
// With `only`, files whose number is not in it are left out: their names are never read closer.
WatchFolderIndex watchFolderIndex(const ReconcileEnvironment& environment,
                                  const QSet<std::uint64_t>* only = nullptr);

// Whether `found`, read now, is the file a record describes with `recorded`: a record that recorded
// an identity takes only a file that agrees with all it recorded (size and modification time too,
// where no birth time was kept; the file number alone for an identity of an older record file).
// A record that recorded nothing takes any file; whether another record holds it is the caller's
// to check.
bool isRecordedFile(const std::optional<FileIdentity>& recorded, const FileIdentity& found);

// One outcome per input, decided in order: the Trash, the bookmark, the recorded path, a search of
// the watched folder's tree by identity (on a volume whose file numbers do not last, only the
// renames the watcher saw: a copy keeps the size and times as a renamed file does, and a bookmark
// that followed a number there is not followed either), and else gone (only when nothing is at the path and the
// watched folder is reachable) or unavailable by where the file lived; a record that would be
// unavailable with nothing at its path is gone when the Trash holds its own file (isRecordedFile)
// as trashed from that path, the Trashes read once for all such records. A file that the bookmark or
// the path leads to counts only when it is the record's own (isRecordedFile); when another item
// has the record's name, the search comes first and the outcome is that item only when the search
// finds nothing. The folder is listed at most once, and only when a record needs the search; once
// every record is examined the folder is looked at again, and if it has gone meanwhile no record
// is gone for having gone missing, only unavailable. The folder at the watched path is the one
// chosen while the watcher watches it, on every volume: a file missing from it is gone. An input
// whose examination throws gets no outcome. An id's first input decides its outcome; later inputs with the same id get none of
// their own.
ReconcileOutcomes reconcileOutcomes(const std::vector<ReconcileInput>& inputs, const ReconcileEnvironment& environment);

// A run's outcomes sorted for the apply step on the main thread, so that it costs what changed: a
// record found just as it was recorded leaves the map and is only named, and the apply step looks
// at it only where the model keeps something about it (a mark, a download, access of its own).
struct ReconcileVerdicts {
    // Every outcome that may change something.
    ReconcileOutcomes outcomes;
    // Positions in the inputs, ascending, of every input not in `unchanged` that has something to
    // apply: an outcome, or the outcome of its id's record found unchanged (a second record with
    // the id).
    std::vector<std::size_t> others;
    // Id -> position in the inputs of each record found at its recorded URL, with the recorded
    // identity and bookmark, the bookmark still good, not evicted, inside the watched folder while
    // the model holds access to it.
    QHash<QUuid, std::size_t> unchanged;
    // The folder `unchanged` was judged against: none of it holds once the folder changed.
    std::optional<WatchFolderPaths> judgedIn;
};

// Sorts the outcomes of reconcileOutcomes() for the same inputs and environment, forming keys with
// `keys` when given (it then holds the folders resolved for them). Any thread but the main one.
ReconcileVerdicts separateUnchanged(const std::vector<ReconcileInput>& inputs, ReconcileOutcomes outcomes,
                                    const ReconcileEnvironment& environment, RecordKeyMaker* keys = nullptr);

} // namespace quillfern
