// The watcher's scan: what it looks at in the folder, off the main thread, on a value snapshot.

#include "watcher/ScreenshotInboxMonitor.h"

#include "platform/ImageFileChecks.h"
#include "platform/RegularFile.h"
#include "watcher/ScreenCaptureAttributes.h"
#include "watcher/WatchedFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillfern {

const std::array<QString, 5> ScreenshotInboxMonitor::imageExtensions = {
    QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
};

namespace {

// The fingerprint's keys, and the inode and change time that complete a file's stamp.
constexpr unsigned kFingerprintMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_CTIME;

// The extension test on the raw name, before any stat: most entries of a busy folder are not
// images, and this keeps them at the cost of a readdir.
bool hasImageExtensionBytes(const char* name, std::size_t length)
{
    const char* dot = static_cast<const char*>(::memrchr(name, '.', length));
    if (!dot || dot == name)
        return false;
    const std::size_t extensionLength = length - std::size_t(dot + 1 - name);
    if (extensionLength < 3 || extensionLength > 4)
        return false;
    char lower[5] = {};
    for (std::size_t i = 0; i < extensionLength; ++i) {
        const char c = dot[1 + i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    const QLatin1StringView extension(lower, qsizetype(extensionLength));
    for (const QString& imageExtension : ScreenshotInboxMonitor::imageExtensions)
        if (imageExtension == extension)
            return true;
    return false;
}

// The path of an entry: the folder's path with "/" (`prefix`) and the name. A name that is not
// valid UTF-8 cannot be named by a URL or a QString without changing it; such a file is left alone.
std::optional<QString> entryPath(const QString& prefix, const char* name, std::size_t length)
{
    bool ascii = true;
    for (std::size_t i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    QString path;
    path.reserve(prefix.size() + qsizetype(length));
    path.append(prefix);
    if (ascii) {
        path.append(QLatin1StringView(name, qsizetype(length)));
        return path;
    }
    const QString decoded = QString::fromUtf8(name, qsizetype(length));
    if (decoded.toUtf8() != QByteArrayView(name, qsizetype(length)))
        return std::nullopt;
    path.append(decoded);
    return path;
}

std::int64_t nanoseconds(const struct statx_timestamp& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + std::int64_t(time.tv_nsec);
}

std::int64_t nanoseconds(const struct timespec& time)
{
    return std::int64_t(time.tv_sec) * 1'000'000'000 + std::int64_t(time.tv_nsec);
}

std::optional<ScreenshotInboxMonitor::Fingerprint> fingerprintOf(const struct statx& status)
{
    if ((status.stx_mask & (STATX_SIZE | STATX_MTIME)) != (STATX_SIZE | STATX_MTIME))
        return std::nullopt;
    return ScreenshotInboxMonitor::Fingerprint{std::int64_t(status.stx_size), nanoseconds(status.stx_mtime)};
}

std::optional<ScreenshotInboxMonitor::FileStamp> stampOf(const struct statx& status)
{
    constexpr unsigned needed = STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    if ((status.stx_mask & needed) != needed)
        return std::nullopt;
    return ScreenshotInboxMonitor::FileStamp{
        std::uint64_t(makedev(status.stx_dev_major, status.stx_dev_minor)), status.stx_ino,
        std::int64_t(status.stx_size), nanoseconds(status.stx_mtime), nanoseconds(status.stx_ctime),
    };
}

ScreenshotInboxMonitor::FileStamp stampOf(const struct stat& status)
{
    return ScreenshotInboxMonitor::FileStamp{
        std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), std::int64_t(status.st_size),
        nanoseconds(status.st_mtim), nanoseconds(status.st_ctim),
    };
}

// The entry's own status (a final symbolic link is not followed); none for anything but a
// regular file.
std::optional<struct statx> regularFileStatus(int folder, const char* path)
{
    struct statx status;
    if (::statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kFingerprintMask, &status) != 0)
        return std::nullopt;
    if (!(status.stx_mask & STATX_TYPE) || !S_ISREG(status.stx_mode))
        return std::nullopt;
    return status;
}

ScreenshotInboxMonitor::ListedFile listedFile(QString url, const std::optional<struct statx>& status)
{
    if (!status)
        return ScreenshotInboxMonitor::ListedFile{std::move(url), std::nullopt, std::nullopt, std::nullopt};
    const auto inode = (status->stx_mask & STATX_INO) ? std::optional(std::uint64_t(status->stx_ino)) : std::nullopt;
    return ScreenshotInboxMonitor::ListedFile{std::move(url), fingerprintOf(*status), stampOf(*status), inode};
}

bool answer(const ScreenshotInboxMonitor::PathProbe& probe, const QString& path)
{
    return probe && probe(QUrl::fromLocalFile(path));
}

WatcherStatus unlistedStatus(const ScreenshotInboxMonitor::Snapshot& snapshot)
{
    try {
        return answer(snapshot.isVolumeMounted, snapshot.directory) ? WatcherStatus::notFound
                                                                    : WatcherStatus::volumeNotConnected;
    } catch (...) {
        return WatcherStatus::notFound;
    }
}

} // namespace

std::optional<WatcherStatus> ScreenshotInboxMonitor::folderProblemOf(const Snapshot& snapshot)
{
    if (!snapshot.lookAtFolder)
        return std::nullopt;
    try {
        const FolderLook look = snapshot.lookAtFolder(snapshot.directory);
        // Nothing known of the folder meant: only a folder that shuts the program out is not
        // listed (its files would all look removed); a missing one is left to the listing.
        if (!snapshot.expectedIdentity) {
            const bool shutOut = (look.identity && !look.searchable) || look.error == EACCES || look.error == EPERM;
            if (shutOut)
                return WatcherStatus::notPermitted;
            // A path that fails otherwise (ENOTCONN of a dead FUSE server, EIO, ESTALE) is away.
            const bool failed = !look.identity && look.error != 0 && look.error != ENOENT && look.error != ENOTDIR;
            return failed ? std::optional(WatcherStatus::volumeNotConnected) : std::nullopt;
        }
        const std::optional<WatcherStatus> problem =
            folderProblem(look, snapshot.expectedIdentity, [&] { return answer(snapshot.isVolumeMounted, snapshot.directory); });
        // The folder watched left its path, and nothing tells the one there now from it.
        if (!problem && snapshot.folderLeft && !snapshot.expectedIdentity->canBeToldFromAnother())
            return WatcherStatus::notFound;
        return problem;
    } catch (...) {
        return WatcherStatus::notFound;
    }
}

namespace {

using Observation = ScreenshotInboxMonitor::Observation;
using Snapshot = ScreenshotInboxMonitor::Snapshot;

// Steps for one listed entry that the apply step has already seen with this fingerprint: the
// decode test, the capture mark and the arrival evidence.
class EntryExaminer {
public:
    explicit EntryExaminer(const Snapshot& snapshot)
        : snapshot_(snapshot)
    {
    }

    Observation examine(const ScreenshotInboxMonitor::ListedFile& entry)
    {
        const QString& url = entry.url;
        const std::optional<ScreenshotInboxMonitor::Fingerprint>& fp = entry.fingerprint;
        Observation observation{url, fp, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt};
        if (!fp)
            return observation;
        if (auto ignored = snapshot_.ignored.find(url); ignored != snapshot_.ignored.end() && ignored->second == *fp)
            return observation;
        const auto pending = snapshot_.pending.find(url);
        const auto evidence = snapshot_.evidence.find(url);
        if (pending == snapshot_.pending.end() || !(pending->second.fingerprint == *fp)
            || evidence == snapshot_.evidence.end())
            return observation; // new or changed: the apply step records it
        ScreenshotInboxMonitor::ArrivalEvidence e = evidence->second;
        try {
            if (pending->second.complete || testCompletion(observation, e, fp->size, entry.stamp, pending->second.failedDecode))
                readMarkAndDates(observation, e);
        } catch (...) {
            // A decode that ran out of memory, or a probe that failed: an incomplete file this time.
            observation.decodesCompletely = false;
            observation.isScreenCapture.reset();
            observation.isPlaceholder = false;
            observation.failedDecode.reset();
            return observation;
        }
        observation.evidence = e;
        return observation;
    }

private:
    // True when the file is complete and the later steps run in this same scan.
    bool testCompletion(Observation& observation, ScreenshotInboxMonitor::ArrivalEvidence& e, std::int64_t size,
                        const std::optional<ScreenshotInboxMonitor::FileStamp>& stamp,
                        const std::optional<ScreenshotInboxMonitor::FileStamp>& failedDecode)
    {
        if (size < 1)
            return false; // an empty file never completes
        if (answer(snapshot_.isDataless, observation.url)) {
            e.datalessLooks += 1;
            observation.decodesCompletely = false;
            if (e.datalessLooks >= 2) {
                e.isFromElsewhere = true;
                if (folderIsSynced()) {
                    if (!snapshot_.includesNonCaptureImages)
                        observation.isScreenCapture = isScreenCaptureFile(QUrl::fromLocalFile(observation.url));
                    observation.isPlaceholder = true;
                }
            }
            return false;
        }
        e.datalessLooks = 0;
        // A file that never completes would otherwise be decoded again by every scan.
        if (stamp && failedDecode == stamp) {
            observation.decodesCompletely = false;
            observation.failedDecode = *stamp;
            return false;
        }
        // The listing saw a regular file here; whatever has taken its place since is not followed
        // and, unless it is a regular file, not read.
        const RegularFile file = RegularFile::open(observation.url, RegularFile::Links::refuse);
        // Only a file that was read and failed is remembered: one that could not be opened, or
        // tested for want of descriptors or memory, is looked at again by the next scan.
        const DecodeCheck check = checkDecode(file);
        observation.decodesCompletely = check == DecodeCheck::complete;
        if (check == DecodeCheck::incomplete)
            observation.failedDecode = stampOf(file.status());
        return check == DecodeCheck::complete;
    }

    void readMarkAndDates(Observation& observation, ScreenshotInboxMonitor::ArrivalEvidence& e)
    {
        if (!snapshot_.includesNonCaptureImages)
            observation.isScreenCapture = isScreenCaptureFile(QUrl::fromLocalFile(observation.url));
        if (!snapshot_.fileDates)
            return;
        const auto dates = snapshot_.fileDates(observation.url);
        if (!dates || !dates->created)
            return;
        const Date created = *dates->created;
        if (dates->addedToFolder && folderIsSynced()
            && dates->addedToFolder->secondsSince(created) > snapshot_.localArrivalTolerance)
            e.isFromElsewhere = true;
        if (std::abs(e.firstSeen.secondsSince(created)) > snapshot_.recentCaptureInterval)
            e.isFromElsewhere = true;
    }

    bool folderIsSynced()
    {
        if (!syncedKnown_) {
            synced_ = answer(snapshot_.isSynced, snapshot_.directory);
            syncedKnown_ = true;
        }
        return synced_;
    }

    const Snapshot& snapshot_;
    bool syncedKnown_ = false; // the folder is asked at most once per scan
    bool synced_ = false;
};

} // namespace

std::optional<std::vector<ScreenshotInboxMonitor::ListedFile>> ScreenshotInboxMonitor::listImageFiles(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    const int folderDescriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(folderDescriptor);
    if (!dir) {
        ::close(folderDescriptor);
        return std::nullopt;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::vector<ListedFile> files;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                ::closedir(dir); // a disk that went away mid-listing: not a listing
                return std::nullopt;
            }
            break;
        }
        const char* name = entry->d_name;
        const std::size_t length = std::strlen(name);
        if (name[0] == '.' || !hasImageExtensionBytes(name, length))
            continue;
        const auto status = regularFileStatus(folderDescriptor, name);
        if (!status)
            continue;
        auto url = entryPath(prefix, name, length);
        if (!url)
            continue;
        files.push_back(listedFile(std::move(*url), status));
    }
    ::closedir(dir);
    return files;
}

std::optional<ScreenshotInboxMonitor::Fingerprint> ScreenshotInboxMonitor::fingerprint(const QString& path)
{
    const auto status = regularFileStatus(AT_FDCWD, QFile::encodeName(path).constData());
    if (!status)
        return std::nullopt;
    return fingerprintOf(*status);
}

std::optional<ScreenshotInboxMonitor::FileDates> ScreenshotInboxMonitor::readFileDates(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct statx status;
    if (::statx(AT_FDCWD, encoded.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME | STATX_MTIME, &status)
        != 0)
        return std::nullopt;
    // A copy made with its times kept (cp -p, rsync -t, a sync client) is born now but was
    // modified when the original was: the earlier of the two is when the picture was made.
    std::optional<std::int64_t> created;
    if (status.stx_mask & STATX_BTIME)
        created = nanoseconds(status.stx_btime);
    if (status.stx_mask & STATX_MTIME)
        created = std::min(created.value_or(nanoseconds(status.stx_mtime)), nanoseconds(status.stx_mtime));
    FileDates dates;
    if (created)
        dates.created = Date::fromUnixSeconds(double(*created / 1'000'000'000) + double(*created % 1'000'000'000) / 1e9);
    return dates;
}

bool ScreenshotInboxMonitor::decodesCompletely(const QString& path)
{
    const RegularFile file = RegularFile::open(path, RegularFile::Links::refuse);
    return file.isOpen() && quillfern::decodesCompletely(file);
}

ScreenshotInboxMonitor::ScanResult ScreenshotInboxMonitor::scan(const Snapshot& snapshot)
{
    ScanResult result;
    std::vector<ListedFile> entries;
    if (snapshot.full) {
        // Listing another folder (an empty mount point) or one whose files cannot be looked at
        // would report every known file as removed.
        if (const auto problem = folderProblemOf(snapshot)) {
            result.unavailable = problem;
            return result;
        }
        std::optional<std::vector<ListedFile>> listed;
        try {
            listed = listImageFiles(snapshot.directory);
        } catch (...) {
            listed.reset(); // out of memory while listing: not a listing
        }
        if (!listed) {
            result.unavailable = unlistedStatus(snapshot);
            return result;
        }
        entries = std::move(*listed);
        // A file with arrival evidence was seen arriving by an earlier run that quit before its turn.
        if (snapshot.baselineStart) {
            for (const ListedFile& file : entries)
                if ((!file.fingerprint || file.fingerprint->modifiedDate() < *snapshot.baselineStart)
                    && !snapshot.evidence.contains(file.url))
                    result.baseline.insert(file.url);
        }
    } else {
        entries.reserve(snapshot.pending.size());
        for (const auto& [url, entry] : snapshot.pending)
            entries.push_back(listedFile(url, regularFileStatus(AT_FDCWD, QFile::encodeName(url).constData())));
    }

    // The skip set is large (every known file) and the other tables small, and they do not
    // overlap: a known file is never pending, ignored or under evidence. So the listing is
    // matched against each once, and the set of all listed paths is built only when a known
    // file is missing.
    const QSet<QString>& skip = snapshot.baselineStart ? result.baseline : snapshot.known;
    const bool tracksTables = snapshot.full && !(snapshot.pending.empty() && snapshot.ignored.empty() && snapshot.evidence.empty());
    QSet<QString> listedKeys;
    qsizetype skipped = 0;
    EntryExaminer examiner(snapshot);
    std::vector<Observation> observations;
    for (const ListedFile& entry : entries) {
        if (skip.contains(entry.url)) {
            ++skipped;
            continue;
        }
        if (tracksTables
            && (snapshot.pending.count(entry.url) || snapshot.ignored.count(entry.url) || snapshot.evidence.count(entry.url)))
            listedKeys.insert(entry.url);
        observations.push_back(examiner.examine(entry));
    }

    if (snapshot.full) {
        // The baseline is drawn from this listing, so nothing of it is missing.
        if (!snapshot.baselineStart && skipped != snapshot.known.size()) {
            QSet<QString> present;
            present.reserve(qsizetype(entries.size()));
            for (const ListedFile& file : entries)
                present.insert(file.url);
            for (const QString& url : snapshot.known)
                if (!present.contains(url))
                    result.removed.push_back(url);
            std::sort(result.removed.begin(), result.removed.end());
        }
        for (const auto& [url, entry] : snapshot.pending)
            if (!listedKeys.contains(url))
                result.absentPending.insert(url);
        for (const auto& [url, entry] : snapshot.ignored)
            if (!listedKeys.contains(url))
                result.absentIgnored.insert(url);
        for (const auto& [url, entry] : snapshot.evidence)
            if (!listedKeys.contains(url))
                result.absentEvidence.insert(url);
    }
    result.observations = std::move(observations);
    return result;
}

} // namespace quillfern
