#include "model/FileDisposal.h"

#include "imaging/ImageOperations.h"
#include "platform/FreedesktopTrash.h"

#include <QFile>

#include <sys/stat.h>

namespace quillfern {

namespace {

FileDisposal::Outcome missing(const QUrl& url, const FileDisposal::Services& services)
{
    const QUrl folder = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    return {FileDisposal::Result::missing, services.isFolderReachable(folder)};
}

} // namespace

bool FileDisposal::somethingIsAt(const QUrl& url)
{
    struct stat status;
    return ::lstat(QFile::encodeName(url.toLocalFile()).constData(), &status) == 0;
}

bool isOwnFile(const std::optional<FileIdentity>& recorded, const FileIdentity& current)
{
    // A record that knows nothing of its file has no claim on whatever is at its path: it is
    // looked up first, as reconciliation does, and disposed of once it knows its file.
    return recorded && recorded->identifies(current);
}

std::optional<FileDisposal::Outcome> FileDisposal::refusal(const Request& request, const Services& services)
{
    const QUrl& url = request.url;
    // Judged before the file: what lies outside is not looked at any further.
    if (request.confinedTo && !liesInsideWatchedFolder(url, request.confinedTo))
        return Outcome{Result::outsideFolder};
    // The probe knows regular files only: a folder, a link, a FIFO or a device has no identity.
    const std::optional<FileIdentity> current = services.fileIdentity(url);
    if (!current) {
        if (somethingIsAt(url))
            return Outcome{Result::notOwnFile};
        return missing(url, services);
    }
    if (!isOwnFile(request.identity, *current))
        return Outcome{Result::notOwnFile};
    return std::nullopt;
}

FileDisposal::Outcome FileDisposal::run(const Request& request, const Services& services)
{
    const QUrl& url = request.url;
    if (const std::optional<Outcome> refused = refusal(request, services))
        return *refused;
    try {
        if (request.deleting)
            services.files->removeItem(url);
        else
            (void)services.files->trashItem(url);
        return {Result::disposed};
    } catch (const NoTrashError&) {
        return {Result::noTrash};
    } catch (...) {
        if (ImageOperations::isFileMissing(std::current_exception()))
            return missing(url, services);
        return {Result::failed, false, ImageOperations::isDiskFull(std::current_exception())};
    }
}

std::vector<FileDisposal::Outcome> FileDisposal::run(const std::vector<Request>& requests, const Services& services,
                                                     const std::shared_ptr<Progress>& progress)
{
    std::vector<Outcome> outcomes;
    outcomes.reserve(requests.size());
    for (const Request& request : requests) {
        const Outcome outcome = run(request, services);
        if (progress && outcomes.size() < progress->gone.size()
            && (outcome.result == Result::disposed || (outcome.result == Result::missing && outcome.folderReachable)))
            progress->gone[outcomes.size()].store(true);
        outcomes.push_back(outcome);
    }
    return outcomes;
}

} // namespace quillfern
