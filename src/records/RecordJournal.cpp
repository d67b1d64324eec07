// The journal's file: the lists the disk may hold, the batches appended and synced, and the file
// removed once a whole write holds them.

#include "records/RecordJournal.h"

#include "platform/FileSystemError.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"
#include "platform/WholeFileWrite.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

namespace {

// Writes all of `bytes` at the descriptor's end; false with errno set on a failure.
bool writeAll(int descriptor, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, std::size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        done += wrote;
    }
    return true;
}

bool syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

bool sameRuns(const RecordRuns::Snapshot& a, const RecordRuns::Snapshot& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t run = 0; run < a.size(); ++run) {
        if (a[run] != b[run])
            return false;
    }
    return true;
}

} // namespace

RecordJournal::RecordJournal(const QString& recordFile, qsizetype maxBytes)
    : path_(recordFile + QStringLiteral(".journal"))
    , maxBytes_(maxBytes)
{
}

RecordJournal::Contents RecordJournal::read()
{
    const RegularFile file = RegularFile::open(path_, RegularFile::Links::refuse);
    if (!file.isOpen())
        return {};
    Contents contents;
    const std::int64_t length = std::min<std::int64_t>(file.size(), maxBytes_);
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    const std::int64_t got = file.readAt(0, bytes.data(), length);
    if (got < 0) {
        contents.damagedBytes = qsizetype(file.size());
    } else {
        bytes.truncate(qsizetype(got));
        contents = parse(bytes);
        contents.truncated = file.size() > maxBytes_;
    }
    {
        const std::lock_guard lock(mutex_);
        exists_ = true;
    }
    if (contents.lostSomething()) {
        qWarning().noquote() << "record journal:" << contents.ignoredEntries << "entries and" << contents.damagedBytes
                             << "bytes left out" << (contents.truncated ? "(the file is over its limit)" : "");
    }
    return contents;
}

void RecordJournal::loaded(const RecordRuns::Snapshot& list, std::vector<SeenArrival> arrivals, bool journalApplied)
{
    const std::lock_guard lock(mutex_);
    onDisk_ = Listed{list, std::move(arrivals), 0};
    journaled_ = onDisk_;
    // With a journal beside it, the file alone is not this list: the journal stays until a whole
    // write holds it.
    onDiskIsTheFile_ = !journalApplied && !exists_;
}

std::uint64_t RecordJournal::nextMoment()
{
    const std::lock_guard lock(mutex_);
    return ++moments_;
}

RecordJournal::WriteTicket RecordJournal::writeStarting(const RecordRuns::Snapshot& list, std::vector<SeenArrival> arrivals)
{
    const std::lock_guard lock(mutex_);
    const WriteTicket ticket{++moments_};
    underWay_.emplace_back(ticket.moment, Listed{list, std::move(arrivals), ticket.moment});
    return ticket;
}

void RecordJournal::writeEnded(const WriteTicket& ticket, bool landed)
{
    const std::lock_guard lock(mutex_);
    const auto entry = std::find_if(underWay_.begin(), underWay_.end(),
                                    [&](const auto& write) { return write.first == ticket.moment; });
    if (entry == underWay_.end())
        return;
    if (landed && ticket.moment > onDiskMoment_) {
        onDisk_ = entry->second;
        onDiskMoment_ = ticket.moment;
        onDiskIsTheFile_ = true;
        // Under the lock that appends: no batch can come between the check and the removal. A
        // batch taken after the write's list holds changes the file has not (unless it was taken
        // of the very same list): the journal stays.
        const bool holdsEveryBatch = lastAppended_ < ticket.moment
                                     || (journaled_ && sameRuns(journaled_->runs, onDisk_->runs)
                                         && journaled_->arrivals == onDisk_->arrivals);
        if (holdsEveryBatch) {
            if (!exists_ || ::unlink(QFile::encodeName(path_).constData()) == 0 || errno == ENOENT) {
                exists_ = false;
                journaled_ = onDisk_;
            }
        }
    }
    underWay_.erase(entry);
}

std::vector<const RecordJournal::Listed*> RecordJournal::basesLocked(std::uint64_t moment) const
{
    std::vector<const Listed*> bases;
    const auto add = [&](const Listed& listed) {
        if (listed.moment >= moment)
            return;
        for (const Listed* base : bases) {
            if (sameRuns(base->runs, listed.runs) && base->arrivals == listed.arrivals)
                return;
        }
        bases.push_back(&listed);
    };
    if (journaled_)
        add(*journaled_);
    if (onDisk_)
        add(*onDisk_);
    for (const auto& write : underWay_)
        add(write.second);
    return bases;
}

namespace {

// The arrivals of `now` that one of `bases` lacks: the others every list the disk may hold gives.
std::vector<SeenArrival> arrivalsLacking(const std::vector<SeenArrival>& now,
                                         const std::vector<const std::vector<SeenArrival>*>& basesArrivals)
{
    std::vector<QSet<QString>> held;
    held.reserve(basesArrivals.size());
    for (const std::vector<SeenArrival>* base : basesArrivals) {
        QSet<QString> paths;
        for (const SeenArrival& arrival : *base)
            paths.insert(arrival.path);
        held.push_back(std::move(paths));
    }
    std::vector<SeenArrival> lacking;
    for (const SeenArrival& arrival : now) {
        if (held.empty() || std::any_of(held.begin(), held.end(), [&](const QSet<QString>& paths) { return !paths.contains(arrival.path); }))
            lacking.push_back(arrival);
    }
    return lacking;
}

} // namespace

std::optional<QString> RecordJournal::writeChanges(std::uint64_t moment, const RecordRuns::Snapshot& now,
                                                   std::vector<SeenArrival> arrivals)
{
    const std::lock_guard lock(mutex_);
    // A whole write of this list, or of a later one, has landed: the file holds it all.
    if (moment <= onDiskMoment_ || moment <= lastAppended_)
        return std::nullopt;
    const std::vector<const Listed*> bases = basesLocked(moment);
    std::vector<RecordRuns::Snapshot> runs;
    std::vector<const std::vector<SeenArrival>*> baseArrivals;
    for (const Listed* base : bases) {
        runs.push_back(base->runs);
        baseArrivals.push_back(&base->arrivals);
    }
    Listed listed{now, std::move(arrivals), moment};
    const Batch batch = changes(runs, listed.runs, arrivalsLacking(listed.arrivals, baseArrivals));
    // Nothing to write: the batches give this very list already, over whichever of the bases the
    // disk holds.
    const std::optional<QString> failure = batch.empty() ? std::nullopt : appendLocked(frame(batch), &listed);
    if (!failure) {
        journaled_ = std::move(listed);
        lastAppended_ = moment;
    }
    return failure;
}

std::optional<QString> RecordJournal::writeLoss(const QString& reason)
{
    Batch batch;
    batch.lostReason = reason;
    const QByteArray bytes = frame(batch);
    const std::lock_guard lock(mutex_);
    return appendLocked(bytes, nullptr);
}

bool RecordJournal::exists() const
{
    const std::lock_guard lock(mutex_);
    return exists_;
}

std::optional<QString> RecordJournal::appendLocked(const QByteArray& bytes, const Listed* now)
{
    const QString folder = QFileInfo(path_).absolutePath();
    if (!makePrivateFolder(folder))
        return FileSystemError{errno, folder}.description();
    const int descriptor = ::open(QFile::encodeName(path_).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return FileSystemError{errno, path_}.description();
    struct stat status {};
    const auto fail = [&](int error) {
        ::close(descriptor);
        return FileSystemError{error, path_}.description();
    };
    if (::fstat(descriptor, &status) != 0)
        return fail(errno);
    if (!S_ISREG(status.st_mode))
        return fail(EINVAL);
    const qsizetype longer = status.st_size + bytes.size();
    // The batches so far give way to one that takes every list the disk may hold to `now`, where
    // that is shorter: only where the disk's list is known to be the file (a journal of an earlier
    // run, applied at start, is still needed over the file until a whole write holds it).
    if (status.st_size > 0 && longer > maxBytes_ / 8 && now && onDiskIsTheFile_ && onDisk_) {
        std::vector<RecordRuns::Snapshot> runs{onDisk_->runs};
        std::vector<const std::vector<SeenArrival>*> arrivals{&onDisk_->arrivals};
        for (const auto& [moment, listed] : underWay_) {
            if (moment < now->moment) {
                runs.push_back(listed.runs);
                arrivals.push_back(&listed.arrivals);
            }
        }
        const QByteArray whole = frame(changes(runs, now->runs, arrivalsLacking(now->arrivals, arrivals)));
        if (whole.size() < longer && whole.size() <= maxBytes_) {
            ::close(descriptor);
            return replaceLocked(whole);
        }
    }
    if (longer > maxBytes_)
        return fail(EFBIG);
    if (!writeAll(descriptor, bytes) || ::fsync(descriptor) != 0) {
        const int error = errno;
        // A batch cut short is taken back, so the next one follows a whole batch; a journal that
        // held nothing before it goes with it.
        if (::ftruncate(descriptor, status.st_size) == 0)
            (void)::fsync(descriptor);
        if (status.st_size == 0 && ::unlink(QFile::encodeName(path_).constData()) == 0)
            exists_ = false;
        return fail(error);
    }
    ::close(descriptor);
    // A journal made now has its name on the disk only once its folder is synced (and so has the
    // removal of the one before it, which a batch after it would otherwise follow).
    if (status.st_size == 0 && !syncFolder(folder))
        return FileSystemError{errno, folder}.description();
    exists_ = true;
    return std::nullopt;
}

std::optional<QString> RecordJournal::replaceLocked(const QByteArray& bytes)
{
    try {
        writeWholeFile(path_, bytes, NewFileAccess::ownerOnly);
    } catch (const FileSystemError& error) {
        return error.description();
    }
    exists_ = true;
    return std::nullopt;
}

} // namespace quillfern
