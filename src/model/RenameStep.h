#pragma once

#include "model/FileDisposal.h"
#include "model/RecordPaths.h"
#include "records/FileIdentity.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace quillfern {

// What a rename gave. `notOwnFile`: the item at the record's path is not its own regular file (or,
// for a rename of the program's own accord, lies outside the watched folder), and nothing was renamed.
enum class RenameOutcome { renamed, unchanged, unavailable, missing, failed, diskFull, notOwnFile };

// One record's file renamed as a worker runs it: the item at the record's path is checked to be the
// record's own file, moved to the first free name in its folder (never over another file), and its
// identity read at the new name. Blocks on the file system (a file on a server that stopped
// answering blocks it for as long), so it runs off the main thread on a copy of what it needs.
struct RenameStep {
    struct Request {
        // The record's id names the hidden name a case-only rename passes through.
        QUuid id;
        QUrl url;
        std::optional<FileIdentity> identity;
        // Sanitized, without extension.
        QString name;
        // Set for what the program renames of its own accord: a file outside this folder stays.
        std::optional<WatchFolderPaths> confinedTo;
        // Where the rename's journal goes before the file is renamed (renameJournalPath), so that a
        // kill before the record file holds the new name is settled from it; none writes none.
        QString journal = QString();
    };
    struct Outcome {
        RenameOutcome result = RenameOutcome::failed;
        // For `renamed`: where the file is now, and its identity there when it could be read.
        std::optional<QUrl> url;
        std::optional<FileIdentity> identity;
        // Another item has the record's name: the record is looked for again.
        bool looksAgain = false;
    };

    // A journal stays only for `renamed`; the caller removes it once the new name is saved.
    static Outcome run(const Request& request, const FileDisposal::Services& services);
    // Each request in order.
    static std::vector<Outcome> run(const std::vector<Request>& requests, const FileDisposal::Services& services);
};

} // namespace quillfern
