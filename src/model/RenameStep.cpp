#include "model/RenameStep.h"

#include "platform/FileSystemError.h"
#include "records/FilenameRules.h"

#include <cerrno>

namespace quillfern {

namespace {

// An outcome that leaves the file where it was.
RenameStep::Outcome left(RenameOutcome result, bool looksAgain = false)
{
    return {result, std::nullopt, std::nullopt, looksAgain};
}

} // namespace

RenameStep::Outcome RenameStep::run(const Request& request, const FileDisposal::Services& services)
{
    FileDisposal::Request look{request.url, request.identity, false, request.confinedTo, nullptr};
    if (const std::optional<FileDisposal::Outcome> refused = FileDisposal::refusal(look, services)) {
        switch (refused->result) {
        case FileDisposal::Result::missing:
            return left(refused->folderReachable ? RenameOutcome::missing : RenameOutcome::unavailable);
        case FileDisposal::Result::notOwnFile:
            // The item with the record's name stays as it is; the record looks for its own file.
            return left(RenameOutcome::notOwnFile, true);
        case FileDisposal::Result::outsideFolder:
        case FileDisposal::Result::disposed:
        case FileDisposal::Result::noTrash:
        case FileDisposal::Result::failed:
            break;
        }
        return left(RenameOutcome::notOwnFile);
    }

    std::optional<QUrl> renamed;
    try {
        FileOperations& files = *services.files;
        renamed = renameToUniqueName(request.url, request.name,
                                     [&files](const QUrl& from, const QUrl& to) { files.moveItem(from, to); }, request.id);
    } catch (const FileSystemError& error) {
        // What the file system said is not shown: the message says what to check, and a file
        // that is gone, or a disk that is full, is not a permission problem.
        if (error.code == ENOSPC || error.code == EDQUOT)
            return left(RenameOutcome::diskFull);
        return left(error.code == ENOENT ? RenameOutcome::missing : RenameOutcome::failed);
    } catch (...) {
        return left(RenameOutcome::failed);
    }
    // The next free name is the file's own.
    if (!renamed)
        return left(RenameOutcome::unchanged);
    // A move within one file system keeps the file's identity; one across file systems does not.
    return {RenameOutcome::renamed, renamed, services.fileIdentity(*renamed), false};
}

std::vector<RenameStep::Outcome> RenameStep::run(const std::vector<Request>& requests, const FileDisposal::Services& services)
{
    std::vector<Outcome> outcomes;
    outcomes.reserve(requests.size());
    for (const Request& request : requests)
        outcomes.push_back(run(request, services));
    return outcomes;
}

} // namespace quillfern
