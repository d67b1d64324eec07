#include "model/FolderRecordsSearch.h"

#include "model/ReconcileWorker.h"
#include "model/RecordPaths.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace quillfern {

namespace {

// The parent's entries read at most, and the folders beside the watched one looked into at most.
constexpr int kParentEntries = 4096;
constexpr std::size_t kFoldersBeside = 64;

// The witnesses whose files `folder` holds as recorded, counted up to `enough`.
std::size_t agreeingIn(const QString& folder, const std::vector<FolderWitness>& witnesses,
                       const std::function<std::optional<FileIdentity>(const QString&)>& identityOf,
                       std::size_t enough)
{
    std::size_t agreeing = 0;
    for (const FolderWitness& witness : witnesses) {
        const std::optional<FileIdentity> found = identityOf(pathInFolder(folder, witness.relativePath));
        if (found && isRecordedFile(witness.identity, *found) && ++agreeing == enough)
            break;
    }
    return agreeing;
}

// The folders in `parent` on its own volume, but `except` and hidden ones (Trashes, a file
// manager's own); none when the parent holds more entries than are read.
std::optional<std::vector<QString>> foldersBeside(const QString& parent, const QString& except)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(QFile::encodeName(parent).constData()), &::closedir);
    if (!listing)
        return std::vector<QString>();
    struct stat parentStatus;
    if (::fstat(::dirfd(listing.get()), &parentStatus) != 0)
        return std::vector<QString>();
    std::vector<QString> folders;
    int read = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (++read > kParentEntries || folders.size() > kFoldersBeside)
            return std::nullopt;
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw || name == except)
            continue;
        struct stat status;
        if (::fstatat(::dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode) || status.st_dev != parentStatus.st_dev)
            continue;
        folders.push_back(pathInFolder(parent, name));
    }
    return folders;
}

} // namespace

bool enoughWitnesses(std::size_t agreeing, std::size_t witnesses)
{
    constexpr std::size_t kSeveral = 3;
    return agreeing >= std::min(kSeveral, witnesses) && agreeing * 2 > witnesses;
}

FolderRecordsPlace findFolderRecords(const QString& folder, const std::vector<FolderWitness>& witnesses,
                                     const std::function<std::optional<FileIdentity>(const QString&)>& identityOf)
{
    FolderRecordsPlace place;
    if (witnesses.empty())
        return place;
    if (agreeingIn(folder, witnesses, identityOf, 1) > 0) {
        place.kind = FolderRecordsPlace::Kind::here;
        return place;
    }
    place.kind = FolderRecordsPlace::Kind::nowhere;
    const QFileInfo info(folder);
    const std::optional<std::vector<QString>> beside = foldersBeside(info.absolutePath(), info.fileName());
    if (!beside)
        return place;
    std::optional<QString> holder;
    for (const QString& candidate : *beside) {
        const std::size_t agreeing = agreeingIn(candidate, witnesses, identityOf, witnesses.size());
        if (agreeing == 0)
            continue;
        // Two folders that hold the records' files (the folder and a copy the person made of it)
        // cannot be told apart by what the records know: neither is taken.
        if (holder || !enoughWitnesses(agreeing, witnesses.size()))
            return place;
        holder = candidate;
    }
    if (holder) {
        place.kind = FolderRecordsPlace::Kind::movedTo;
        place.folder = *holder;
    }
    return place;
}

} // namespace quillfern
