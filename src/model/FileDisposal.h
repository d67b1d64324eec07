#pragma once

#include "model/RecordPaths.h"
#include "records/FileIdentity.h"
#include "services/FileOperations.h"

#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillfern {

// One screenshot file's disposal as a worker runs it: the item at the record's path is checked to
// be the record's own file, and only then moved to the Trash or deleted. Blocks on the file
// system, so it runs off the main thread on a copy of what it needs.
struct FileDisposal {
    enum class Result {
        disposed,
        // Nothing is at the path.
        missing,
        // Something else is at the path (another file, a folder, a FIFO, a link...): left alone.
        notOwnFile,
        // The file's volume has no Trash: left where it is.
        noTrash,
        // The file system refused.
        failed,
        // The path lies outside the folder the request is confined to: left alone.
        outsideFolder,
    };
    struct Request {
        QUrl url;
        // What the record knows of its file; none takes no file at all.
        std::optional<FileIdentity> identity;
        bool deleting = false;
        // Set for what the program does of its own accord: a path outside this folder, once its
        // ".." and linked parents are resolved, is left alone.
        std::optional<WatchFolderPaths> confinedTo;
    };
    struct Outcome {
        Result result = Result::failed;
        // For a missing file: whether its folder can be reached, so that it is really gone.
        bool folderReachable = false;
        // For a refusal: the disk had no room for what the Trash writes.
        bool diskFull = false;
    };
    // What the worker reaches; every function may be called from any thread.
    struct Services {
        std::shared_ptr<FileOperations> files;
        std::function<std::optional<FileIdentity>(const QUrl&)> fileIdentity;
        std::function<bool(const QUrl&)> isFolderReachable;
    };

    // Which requests of a run have left their file gone, as the worker goes: what a run cut short
    // by a quit did is known without its answer. Written by the worker, read by the main thread.
    struct Progress {
        explicit Progress(std::size_t count) : gone(count) {}
        std::vector<std::atomic<bool>> gone;
    };

    // Something is at the path, a dangling symbolic link included.
    static bool somethingIsAt(const QUrl& url);

    // The look every action on a record's file takes first (a disposal, a rename, a move): none
    // when the regular file at the request's path is the record's own and, for a confined request,
    // inside its folder; otherwise why it is left alone. The request's `deleting` is not read.
    static std::optional<Outcome> refusal(const Request& request, const Services& services);

    // Each request in order; `progress`, when given, has room for each.
    static std::vector<Outcome> run(const std::vector<Request>& requests, const Services& services,
                                    const std::shared_ptr<Progress>& progress = nullptr);
    static Outcome run(const Request& request, const Services& services);
};

// Whether `current`, the identity of the regular file now at a record's path, is the record's
// own file. A record that knows nothing of its file takes none on the strength of its path.
bool isOwnFile(const std::optional<FileIdentity>& recorded, const FileIdentity& current);

} // namespace quillfern
