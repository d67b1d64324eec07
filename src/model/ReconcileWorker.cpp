#include "model/ReconcileWorker.h"

#include "platform/VolumeKey.h"
#include "records/FilenameRules.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenshotInboxMonitor.h"
#include "watcher/WatchedFolder.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace quillfern {

namespace {

// How far below the watched folder a moved screenshot is looked for, and how many entries one
// search reads at most: a folder holding a whole photo library must not stall a run.
constexpr int kSearchDepth = 4;
constexpr std::size_t kSearchEntries = 200000;

bool hasImageExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    for (const QString& image : ScreenshotInboxMonitor::imageExtensions)
        if (image == extension)
            return true;
    return false;
}

// Indexes the image files of the folder open at `fd` (which it closes) by their file numbers as
// the folder lists them, without a stat per file: its own files first, then its subfolders, on the
// same volume, below hidden names never. With `only`, a file whose number is not in it costs
// the listing alone.
void indexTree(int fd, const QString& prefix, int depth, dev_t device, WatchFolderIndex& index, std::size_t& budget,
               const QSet<std::uint64_t>* only)
{
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return;
    }
    std::vector<QString> subfolders;
    while (budget > 0) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        --budget;
        if (entry->d_name[0] == '.')
            continue;
        if (only && entry->d_type == DT_REG && !only->contains(std::uint64_t(entry->d_ino)))
            continue;
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        // A name that does not survive decoding cannot be named by a record.
        if (QFile::encodeName(name) != raw)
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_REG && hasImageExtension(name) && (!only || only->contains(std::uint64_t(entry->d_ino))))
            index[std::uint64_t(entry->d_ino)].push_back(prefix + name);
        else if (type == DT_DIR && depth < kSearchDepth)
            subfolders.push_back(name);
    }
    for (const QString& name : subfolders) {
        if (budget == 0)
            break;
        const int child = ::openat(::dirfd(folder), QFile::encodeName(name).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        struct stat status;
        if (::fstat(child, &status) != 0 || status.st_dev != device) {
            ::close(child);
            continue;
        }
        indexTree(child, prefix + name + QLatin1Char('/'), depth + 1, device, index, budget, only);
    }
    ::closedir(folder);
}

bool ask(const ReconcileEnvironment::URLProbe& probe, const QUrl& url)
{
    return probe && probe(url);
}

// The watched folder can be searched, with access held, and is still the folder meant.
bool watchedFolderIsThere(const ReconcileEnvironment& environment)
{
    try {
        return environment.hasFolderAccess && !environment.watchedFolderAway && environment.watchFolder
               && ask(environment.isFolderReachable, *environment.watchFolder)
               && (!environment.lookAtFolder
                   || isTheWatchedFolder(environment.lookAtFolder(*environment.watchFolder),
                                         environment.watchFolderIdentity));
    } catch (...) {
        return false;
    }
}

// Holds access to a URL for the length of a look at it; unbalanced access would outlive the run.
class ScopedAccess {
public:
    ScopedAccess(SecurityScopeAccess* scope, const QUrl& url)
        : scope_(scope)
        , url_(url)
        , accessing_(scope && scope->startAccessing(url))
    {
    }
    ~ScopedAccess()
    {
        if (accessing_)
            scope_->stopAccessing(url_);
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    SecurityScopeAccess* scope_;
    QUrl url_;
    bool accessing_;
};

class Examiner {
public:
    Examiner(const ReconcileEnvironment& environment, const std::vector<ReconcileInput>& inputs)
        : environment_(environment)
        , inputs_(inputs)
        , folderReachable_(watchedFolderIsThere(environment))
    {
    }

    ReconcileOutcome examine(const ReconcileInput& input)
    {
        if (ask(environment_.isInTrash, input.url))
            return {ReconcileOutcome::Gone{}};

        std::optional<QByteArray> refreshed;
        if (input.bookmark && environment_.scope) {
            // A bookmark that leads to one of our own hidden names has followed a file through a
            // step of ours (the old image of a replacement): not where the record's file went.
            // Where file numbers do not last, a bookmark that leads elsewhere followed a number that
            // the volume may have given a copy: only the record's own path counts.
            if (const auto resolution = environment_.scope->resolveBookmark(*input.bookmark);
                resolution && !isOwnHiddenName(resolution->url.fileName())
                && (!renumbers(input) || standardizedPath(resolution->url) == standardizedPath(input.url))) {
                if (resolution->isStale)
                    refreshed = resolution->refreshedBookmark;
                if (ask(environment_.isInTrash, resolution->url))
                    return {ReconcileOutcome::Gone{}};
                const ScopedAccess access(environment_.scope.get(), resolution->url);
                // Without birth times a bookmark follows a reused file number too: the file it
                // leads to must still be the one the record describes.
                if (auto found = look(resolution->url, refreshed); found && isOwn(input, *found)) {
                    found->scopedURL = resolution->url;
                    return {std::move(*found)};
                }
            }
        }

        auto atPath = look(input.url, refreshed);
        if (atPath && isOwn(input, *atPath))
            return {std::move(*atPath)};

        // Another item under the record's name: the record's own file is looked for first, so
        // that a name taken over does not hold the record at it.
        if (auto found = searchFolder(input, refreshed))
            return {std::move(*found)};

        // Nothing better: the record stays at its name, and the apply step does not let it take
        // the identity of what is there. In a watched folder that is away (another disk mounted
        // at its path), or in another folder than the one the file was made in, what is there
        // tells nothing of the record's file.
        if (atPath) {
            if (inWatchedFolder(input)
                && (!folderReachable_
                    || madeInAnotherFolder(madeIn(input), volumeOf(input), environment_.watchFolderIdentity)))
                return {ReconcileOutcome::Unavailable{}};
            return {std::move(*atPath)};
        }

        return missing(input);
    }

    // The records found missing and unavailable for it, with the identity they recorded: where the
    // missing file is no proof that it is gone (a subfolder, a folder outside the watched one, a
    // watched folder that is away), the Trash may still prove it.
    const std::vector<const ReconcileInput*>& missingUnproven() const { return missingUnproven_; }

private:
    static bool isOwn(const ReconcileInput& input, const ReconcileOutcome::Present& found)
    {
        if (!input.identity)
            return true;
        return found.identity && isRecordedFile(input.identity, *found.identity);
    }

    // The file at a URL, when one exists there.
    std::optional<ReconcileOutcome::Present> look(const QUrl& url, const std::optional<QByteArray>& refreshed)
    {
        auto identity = environment_.fileIdentity ? environment_.fileIdentity(url) : std::nullopt;
        // An identity is read only from an existing file, which saves a second look.
        if (!identity && !ask(environment_.fileExists, url))
            return std::nullopt;
        return present(url, refreshed, std::move(identity), false);
    }

    ReconcileOutcome::Present present(const QUrl& url, const std::optional<QByteArray>& refreshed,
                                      std::optional<FileIdentity> identity, bool foundByIdentity)
    {
        const bool evicted = ask(environment_.isDataless, url);
        const bool inCloud = evicted && ask(environment_.isUbiquitous, url);
        return {url, std::nullopt, refreshed, std::move(identity), foundByIdentity, evicted, inCloud};
    }

    std::optional<ReconcileOutcome::Present> searchFolder(const ReconcileInput& input,
                                                          const std::optional<QByteArray>& refreshed)
    {
        if (!input.identity || !input.identity->volume || !input.identity->size || !folderReachable_
            || !environment_.watchFolderPaths)
            return std::nullopt;
        // A volume that numbers its files anew at every mount (FAT, exFAT) tells nothing by a
        // number, and one read through FUSE lists none; the size and the modification time are
        // all that tell the file, and a copy the person made (cp -p, a file manager's copy) has
        // them too. Only a rename the watcher saw as one is followed; the program's own moves and
        // renames are settled from their journals.
        if (renumbers(input))
            return searchSeenRenames(input, refreshed);
        if (!index_) {
            // Only the file numbers of this run's records are ever looked up: a folder of many
            // other files costs their listing, not the reading of each name.
            QSet<std::uint64_t> wanted;
            for (const ReconcileInput& each : inputs_) {
                if (each.identity)
                    wanted.insert(each.identity->file);
            }
            index_ = watchFolderIndex(environment_, &wanted);
        }
        const WatchFolderPaths& paths = *environment_.watchFolderPaths;
        if (const auto names = index_->constFind(input.identity->file); names != index_->constEnd()) {
            for (const QString& name : *names) {
                if (environment_.trackedPaths.contains(pathInFolder(paths.canonical, name)))
                    continue;
                const QUrl candidate = QUrl::fromLocalFile(pathInFolder(paths.standardized, name));
                auto identity = environment_.fileIdentity ? environment_.fileIdentity(candidate) : std::nullopt;
                if (identity && isRecordedFile(input.identity, *identity))
                    return present(candidate, refreshed, std::move(identity), true);
            }
        }
        return std::nullopt;
    }

    static bool renumbers(const ReconcileInput& input)
    {
        return input.identity && input.identity->volume && !keepsFileNumbers(*input.identity->volume);
    }

    // The record's file where the watcher saw it renamed to (a few renames in a row followed),
    // when no record holds that name and it still has all the record knows of its file.
    std::optional<ReconcileOutcome::Present> searchSeenRenames(const ReconcileInput& input,
                                                               const std::optional<QByteArray>& refreshed)
    {
        if (environment_.seenRenames.isEmpty() || !environment_.fileIdentity)
            return std::nullopt;
        constexpr int kLongestChain = 16;
        QString path = standardizedPath(input.url);
        for (int hop = 0; hop < kLongestChain; ++hop) {
            const auto next = environment_.seenRenames.constFind(path);
            if (next == environment_.seenRenames.constEnd() || *next == path)
                return std::nullopt;
            path = *next;
            const QUrl candidate = QUrl::fromLocalFile(path);
            if (environment_.trackedPaths.contains(recordPathKey(candidate, environment_.watchFolderPaths))
                || takenByRename_.contains(path))
                continue;
            auto identity = environment_.fileIdentity(candidate);
            if (identity && isRecordedFile(input.identity, *identity)) {
                takenByRename_.insert(path);
                return present(candidate, refreshed, std::move(identity), true);
            }
        }
        return std::nullopt;
    }

    ReconcileOutcome missing(const ReconcileInput& input)
    {
        ReconcileOutcome outcome = missingOutcome(input);
        if (outcome.isUnavailable() && input.identity)
            missingUnproven_.push_back(&input);
        return outcome;
    }

    ReconcileOutcome missingOutcome(const ReconcileInput& input)
    {
        if (!environment_.watchFolderPaths)
            return {ReconcileOutcome::Unavailable{}};
        const bool inFolder = inWatchedFolder(input);
        // Only a lookup that found nothing there means the file is gone; one refused or failed is
        // a file out of sight.
        const bool absent = !environment_.isFileAbsent || ask(environment_.isFileAbsent, input.url);
        if (!inFolder || !folderReachable_ || !absent || madeInAnotherFolder(madeIn(input), volumeOf(input),
                                                                              environment_.watchFolderIdentity))
            return {ReconcileOutcome::Unavailable{}};
        return {ReconcileOutcome::Gone{true}};
    }

private:
    bool inWatchedFolder(const ReconcileInput& input) const
    {
        if (!environment_.watchFolderPaths)
            return false;
        const WatchFolderPaths& paths = *environment_.watchFolderPaths;
        const QUrl parent = QUrl::fromLocalFile(standardizedPath(input.url)).adjusted(QUrl::RemoveFilename);
        return standardizedPath(parent) == paths.standardized || canonicalPath(parent) == paths.canonical;
    }

    // The folder the record's file was made in, as its bookmark recorded it.
    std::optional<FolderIdentity> madeIn(const ReconcileInput& input) const
    {
        if (input.bookmark && environment_.scope) {
            if (const auto recorded = environment_.scope->recorded(*input.bookmark))
                return recorded->parent;
        }
        return std::nullopt;
    }

    static std::optional<QString> volumeOf(const ReconcileInput& input)
    {
        return input.identity ? input.identity->volume : std::nullopt;
    }

    const ReconcileEnvironment& environment_;
    const std::vector<ReconcileInput>& inputs_;
    bool folderReachable_ = false;
    std::optional<WatchFolderIndex> index_;
    // The names taken by following seen renames: a second record that recorded the same size and
    // times does not share one.
    QSet<QString> takenByRename_;
    std::vector<const ReconcileInput*> missingUnproven_;
};

// A Trash on another volume (the home Trash, for a file on a stick) holds a copy the file manager
// made, which keeps the size and the modification time and nothing else of the file.
bool isCopyOnAnotherVolume(const std::optional<FileIdentity>& recorded, const FileIdentity& found)
{
    return recorded && recorded->volume && found.volume && !isSameVolume(*recorded->volume, *found.volume)
           && recorded->size && recorded->size == found.size && recorded->modificationDate && found.modificationDate
           && std::abs(recorded->modificationDate->secondsSince(*found.modificationDate)) < 0.001;
}

// A record whose file left its path for the Trash (a Move to Trash or an expiry of ours killed
// before the list was written, or the file manager's) is gone like one missing from the watched
// folder, wherever it lived: only when the Trash holds the record's own file, by all the record
// knows of it, as trashed from the record's path. A disk that is away shows no Trash to hold it.
void settleTrashed(const std::vector<const ReconcileInput*>& missing, const ReconcileEnvironment& environment,
                   ReconcileOutcomes& outcomes)
{
    if (missing.empty() || !environment.trashedFrom || !environment.fileIdentity)
        return;
    std::vector<QUrl> urls;
    urls.reserve(missing.size());
    for (const ReconcileInput* input : missing)
        urls.push_back(input->url);
    const QHash<QUrl, std::vector<QUrl>> trashed = environment.trashedFrom(urls);
    for (const ReconcileInput* input : missing) {
        const auto items = trashed.constFind(input->url);
        if (items == trashed.constEnd())
            continue;
        for (const QUrl& item : *items) {
            const std::optional<FileIdentity> identity = environment.fileIdentity(item);
            if (identity && (isRecordedFile(input->identity, *identity) || isCopyOnAnotherVolume(input->identity, *identity))) {
                outcomes.insert(input->id, ReconcileOutcome{ReconcileOutcome::Gone{}});
                break;
            }
        }
    }
}

} // namespace

bool isRecordedFile(const std::optional<FileIdentity>& recorded, const FileIdentity& found)
{
    if (!recorded)
        return true;
    // What an older record file kept: the file number alone, which is all it can be held to.
    if (!recorded->volume && !recorded->creationDate && !recorded->size && !recorded->modificationDate)
        return recorded->file == found.file;
    return recorded->identifies(found);
}

ReconcileVerdicts separateUnchanged(const std::vector<ReconcileInput>& inputs, ReconcileOutcomes outcomes,
                                    const ReconcileEnvironment& environment, RecordKeyMaker* keys)
{
    // Each folder resolved once, not once for each of its records.
    RecordKeyMaker ownKeys(environment.watchFolderPaths);
    RecordKeyMaker& keyMaker = keys ? *keys : ownKeys;
    ReconcileVerdicts verdicts;
    const bool judges = environment.hasFolderAccess && environment.watchFolderPaths;
    if (judges) {
        verdicts.judgedIn = environment.watchFolderPaths;
        verdicts.unchanged.reserve(qsizetype(inputs.size()));
    }
    for (std::size_t position = 0; position < inputs.size(); ++position) {
        const ReconcileInput& input = inputs[position];
        const auto outcome = outcomes.constFind(input.id);
        const ReconcilePresent* found = outcome == outcomes.constEnd() ? nullptr : outcome->present();
        const bool same = judges && found && input.bookmark && found->url == input.url && !found->refreshedBookmark
                          && (!found->scopedURL || *found->scopedURL == input.url) && !found->foundByIdentity
                          && !found->isEvicted && found->identity == input.identity
                          && (!found->identity || isRecordedFile(input.identity, *found->identity))
                          && !verdicts.unchanged.contains(input.id)
                          && isInsideFolder(keyMaker.key(input.url), environment.watchFolderPaths);
        if (same)
            verdicts.unchanged.insert(input.id, position);
        else
            verdicts.others.push_back(position);
    }
    for (auto id = verdicts.unchanged.keyBegin(); id != verdicts.unchanged.keyEnd(); ++id)
        outcomes.remove(*id);
    // An input the examination could not judge has nothing to apply; left out here, where a look
    // at each costs the window's thread nothing.
    std::erase_if(verdicts.others, [&](std::size_t position) {
        const QUuid& id = inputs[position].id;
        return !outcomes.contains(id) && !verdicts.unchanged.contains(id);
    });
    verdicts.outcomes = std::move(outcomes);
    return verdicts;
}

WatchFolderIndex watchFolderIndex(const ReconcileEnvironment& environment, const QSet<std::uint64_t>* only)
{
    WatchFolderIndex index;
    if (!environment.watchFolderPaths)
        return index;
    const int fd = ::open(QFile::encodeName(environment.watchFolderPaths->standardized).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return index;
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return index;
    }
    std::size_t budget = kSearchEntries;
    indexTree(fd, QString(), 0, status.st_dev, index, budget, only);
    return index;
}

ReconcileOutcomes reconcileOutcomes(const std::vector<ReconcileInput>& inputs, const ReconcileEnvironment& environment)
{
    ReconcileOutcomes outcomes;
    outcomes.reserve(qsizetype(inputs.size()));
    // Every record's path is checked for the Trash, and nearly all lie in a few folders: each
    // folder's links are resolved once a run, not once a record.
    const TrashCheckBatch trashChecks;
    Examiner examiner(environment, inputs);
    bool vanished = false;
    for (const ReconcileInput& input : inputs) {
        // The apply step acts on an id's first record; a second record with the id (a damaged
        // record file) must not lend it the outcome of another file.
        if (outcomes.contains(input.id))
            continue;
        try {
            ReconcileOutcome outcome = examiner.examine(input);
            if (const auto* gone = std::get_if<ReconcileOutcome::Gone>(&outcome.value); gone && gone->vanished)
                vanished = true;
            outcomes.insert(input.id, std::move(outcome));
        } catch (...) {
            // A probe that failed in a way it should not: this record waits for the next run,
            // which is better than a run that never ends.
        }
    }
    try {
        settleTrashed(examiner.missingUnproven(), environment, outcomes);
    } catch (...) {
        // The Trash could not be read: those records stay unavailable until a later run.
    }
    if (!vanished)
        return outcomes;
    if (environment.afterExamination)
        environment.afterExamination();
    // A long run may outlast the folder: a disk unplugged halfway made every file after that
    // point look missing. Only a folder that is still there now confirms that a file is gone.
    if (!watchedFolderIsThere(environment)) {
        for (ReconcileOutcome& outcome : outcomes) {
            if (const auto* gone = std::get_if<ReconcileOutcome::Gone>(&outcome.value); gone && gone->vanished)
                outcome.value = ReconcileOutcome::Unavailable{};
        }
    }
    return outcomes;
}

} // namespace quillfern
