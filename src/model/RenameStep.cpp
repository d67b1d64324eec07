#include "model/RenameStep.h"

#include "imaging/MoveJournal.h"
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
    FileDisposal::Request look{request.url, request.identity, false, request.confinedTo};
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
    // The journal names the name tried; it goes again whenever the file keeps its old name.
    bool journalWritten = false;
    const auto dropJournal = [&] {
        if (journalWritten)
            removeMoveJournal(request.journal);
    };
    try {
        FileOperations& files = *services.files;
        const QString& journal = request.journal;
        renamed = renameToUniqueName(
            request.url, request.name,
            [&files, &journal, &journalWritten](const QUrl& from, const QUrl& to) {
                // Through a hidden name of ours (a case-only rename) the step settles itself.
                if (!journal.isEmpty() && !isOwnHiddenName(from.fileName()) && !isOwnHiddenName(to.fileName())) {
                    writeMoveJournal(journal, from.toLocalFile(), to.toLocalFile());
                    journalWritten = true;
                }
                files.moveItem(from, to);
            },
            request.id);
    } catch (const FileSystemError& error) {
        dropJournal();
        // What the file system said is not shown: the message says what to check, and a file
        // that is gone, or a disk that is full, is not a permission problem.
        if (error.code == ENOSPC || error.code == EDQUOT)
            return left(RenameOutcome::diskFull);
        return left(error.code == ENOENT ? RenameOutcome::missing : RenameOutcome::failed);
    } catch (...) {
        dropJournal();
        return left(RenameOutcome::failed);
    }
    // The next free name is the file's own.
    if (!renamed) {
        dropJournal();
        return left(RenameOutcome::unchanged);
    }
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
