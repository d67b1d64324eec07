#pragma once

#include "records/FileIdentity.h"
#include "services/FileOperations.h"

#include <QUrl>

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
    };
    struct Request {
        QUrl url;
        // What the record knows of its file; none takes no file at all.
        std::optional<FileIdentity> identity;
        bool deleting = false;
    };
    struct Outcome {
        Result result = Result::failed;
        // For a missing file: whether its folder can be reached, so that it is really gone.
        bool folderReachable = false;
    };
    // What the worker reaches; every function may be called from any thread.
    struct Services {
        std::shared_ptr<FileOperations> files;
        std::function<std::optional<FileIdentity>(const QUrl&)> fileIdentity;
        std::function<bool(const QUrl&)> isFolderReachable;
    };

    // Something is at the path, a dangling symbolic link included.
    static bool somethingIsAt(const QUrl& url);

    // Each request in order.
    static std::vector<Outcome> run(const std::vector<Request>& requests, const Services& services);
    static Outcome run(const Request& request, const Services& services);
};

// Whether `current`, the identity of the regular file now at a record's path, is the record's
// own file. A record that knows nothing of its file takes none on the strength of its path.
bool isOwnFile(const std::optional<FileIdentity>& recorded, const FileIdentity& current);

} // namespace quillfern
