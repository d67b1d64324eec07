#pragma once

// The part of reconciliation that looks at the disk: pure functions of their arguments, run off
// the main thread on value snapshots of the records. Nothing here reaches the model.

#include "model/RecordPaths.h"
#include "records/FileIdentity.h"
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
    URLProbe isDataless;
    URLProbe isUbiquitous;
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
// File number -> names of the watched folder's image files with that number, in listing order.
using WatchFolderIndex = QHash<std::uint64_t, std::vector<QString>>;

// The watched folder's image files by file number, listed as the watcher lists them; empty when
// the folder is unknown or cannot be listed.
WatchFolderIndex watchFolderIndex(const ReconcileEnvironment& environment);

// One outcome per input, decided in order: the Trash, the bookmark, the recorded path, a search of
// the watched folder by identity, and else gone or unavailable by where the file lived. The folder
// is listed at most once, and only when a record needs the search. An input whose examination
// throws gets no outcome. A later input with the same id replaces an earlier one's outcome.
ReconcileOutcomes reconcileOutcomes(const std::vector<ReconcileInput>& inputs, const ReconcileEnvironment& environment);

} // namespace quillfern
