#include "records/RecordJournal.h"

#include "platform/FileSystemError.h"
#include "platform/JsonCoding.h"
#include "platform/PrivateFiles.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

namespace {

using json::Json;

constexpr QByteArrayView kMagic = "QFJ1 ";

QByteArray digest(QByteArrayView payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
}

// One payload line; none when it is no batch at all. Entries that do not decode are counted.
std::optional<RecordJournal::Batch> decodeBatch(const QByteArray& payload, std::int64_t& ignored)
{
    const std::optional<Json> parsed = json::parse(payload);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    RecordJournal::Batch batch;
    const auto each = [&](const char* key, const auto& take) {
        const auto list = parsed->find(key);
        if (list == parsed->end())
            return;
        if (!list->is_array()) {
            ++ignored;
            return;
        }
        for (const Json& entry : *list) {
            if (!take(entry))
                ++ignored;
        }
    };
    each("records", [&](const Json& entry) {
        if (!entry.is_object())
            return false;
        const auto at = entry.find("at");
        const auto record = entry.find("record");
        if (at == entry.end() || record == entry.end())
            return false;
        const std::optional<std::uint64_t> position = json::readUInt64(*at);
        if (!position)
            return false;
        try {
            batch.records.emplace_back(std::size_t(*position), decodeRecord(*record));
        } catch (const RecordDecodeError&) {
            return false;
        }
        return true;
    });
    each("removed", [&](const Json& entry) {
        const std::optional<QUuid> id = json::readUuid(entry);
        if (id)
            batch.removed.push_back(*id);
        return id.has_value();
    });
    each("arrivals", [&](const Json& entry) {
        std::optional<SeenArrival> arrival = SeenArrival::decoded(entry);
        if (arrival)
            batch.arrivals.push_back(std::move(*arrival));
        return arrival.has_value();
    });
    if (const auto lost = parsed->find("lost"); lost != parsed->end()) {
        // A quit's word that changes were lost stands even when its reason does not read.
        batch.lostReason = json::readString(*lost).value_or(QString());
    }
    return batch;
}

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

} // namespace

bool RecordJournal::Contents::lostSomething() const
{
    return ignoredEntries > 0 || damagedBytes > 0 || truncated || lostReason().has_value();
}

std::optional<QString> RecordJournal::Contents::lostReason() const
{
    for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
        if (batch->lostReason)
            return batch->lostReason;
    }
    return std::nullopt;
}

QByteArray RecordJournal::frame(const Batch& batch)
{
    Json payload = Json::object();
    if (!batch.records.empty()) {
        Json records = Json::array();
        for (const auto& [at, item] : batch.records) {
            Json entry = Json::object();
            entry["at"] = std::uint64_t(at);
            entry["record"] = encodeRecord(item);
            records.push_back(std::move(entry));
        }
        payload["records"] = std::move(records);
    }
    if (!batch.removed.empty()) {
        Json removed = Json::array();
        for (const QUuid& id : batch.removed)
            removed.push_back(json::encodeUuid(id));
        payload["removed"] = std::move(removed);
    }
    if (!batch.arrivals.empty()) {
        Json arrivals = Json::array();
        for (const SeenArrival& arrival : batch.arrivals)
            arrivals.push_back(arrival.encoded());
        payload["arrivals"] = std::move(arrivals);
    }
    if (batch.lostReason)
        payload["lost"] = json::encodeString(*batch.lostReason);
    // Compact JSON holds no line break: the payload is one line, and a header can only start one.
    const QByteArray text = json::serialize(payload);
    return kMagic.toByteArray() + QByteArray::number(text.size()) + ' ' + digest(text) + '\n' + text + '\n';
}

RecordJournal::Contents RecordJournal::parse(const QByteArray& bytes)
{
    Contents contents;
    qsizetype at = 0;
    const qsizetype end = bytes.size();
    // Skips damage up to the next header, wherever it starts: a batch cut short has no line end.
    // A payload that holds the header's text is checked as one and skipped the same way.
    const auto resync = [&](qsizetype from) {
        const qsizetype next = bytes.indexOf(kMagic, from + 1);
        const qsizetype to = next < 0 ? end : next;
        contents.damagedBytes += to - at;
        at = to;
    };
    while (at < end) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(at);
        const qsizetype headerEnd = rest.indexOf('\n');
        if (!rest.startsWith(kMagic) || headerEnd < 0) {
            resync(at);
            continue;
        }
        const QByteArrayView header = rest.first(headerEnd).sliced(kMagic.size());
        const qsizetype space = header.indexOf(' ');
        bool numeric = false;
        const qsizetype length = space > 0 ? header.first(space).toLongLong(&numeric) : 0;
        const qsizetype payloadAt = headerEnd + 1;
        if (!numeric || length < 0 || length > rest.size() - payloadAt - 1 || rest[payloadAt + length] != '\n'
            || header.sliced(space + 1) != digest(rest.sliced(payloadAt, length))) {
            resync(at);
            continue;
        }
        std::optional<Batch> batch = decodeBatch(rest.sliced(payloadAt, length).toByteArray(), contents.ignoredEntries);
        if (batch)
            contents.batches.push_back(std::move(*batch));
        else
            ++contents.ignoredEntries;
        at += payloadAt + length + 1;
    }
    return contents;
}

void RecordJournal::apply(const Contents& contents, std::vector<ScreenshotItem>& items,
                          std::vector<SeenArrival>& arrivals)
{
    for (const Batch& batch : contents.batches) {
        if (!batch.removed.empty()) {
            const QSet<QUuid> removed(batch.removed.begin(), batch.removed.end());
            std::erase_if(items, [&](const ScreenshotItem& item) { return removed.contains(item.id); });
        }
        if (!batch.records.empty()) {
            QHash<QUuid, std::size_t> positions;
            positions.reserve(qsizetype(items.size()));
            for (std::size_t at = 0; at < items.size(); ++at)
                positions.insert(items[at].id, at);
            std::vector<std::pair<std::size_t, const ScreenshotItem*>> added;
            // A batch names each record once; a damaged one that names it twice gives it once, the last.
            QHash<QUuid, std::size_t> addedAt;
            for (const auto& [at, item] : batch.records) {
                if (const auto found = positions.constFind(item.id); found != positions.cend()) {
                    items[*found] = item;
                } else if (const auto again = addedAt.constFind(item.id); again != addedAt.cend()) {
                    added[*again] = {at, &item};
                } else {
                    addedAt.insert(item.id, added.size());
                    added.emplace_back(at, &item);
                }
            }
            // In the order of their places, so that each lands where it stood among the others.
            std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [at, item] : added)
                items.insert(items.begin() + std::ptrdiff_t(std::min(at, items.size())), *item);
        }
        QSet<QString> known;
        for (const SeenArrival& arrival : arrivals)
            known.insert(arrival.path);
        for (const SeenArrival& arrival : batch.arrivals) {
            if (!known.contains(arrival.path)) {
                known.insert(arrival.path);
                arrivals.push_back(arrival);
            }
        }
    }
}

RecordJournal::Batch RecordJournal::changes(const std::vector<RecordRuns::Snapshot>& bases,
                                            const RecordRuns::Snapshot& now, std::vector<SeenArrival> arrivals)
{
    Batch batch;
    batch.arrivals = std::move(arrivals);
    // Runs are shared between lists and never change: only the runs one list has and the other has
    // not can hold a difference, so the walk costs the runs that changed, not the list.
    std::unordered_set<const RecordRuns::Run*> nowRuns;
    nowRuns.reserve(now.size());
    for (const auto& run : now)
        nowRuns.insert(run.get());
    QHash<QUuid, std::pair<std::size_t, const ScreenshotItem*>> upserted;
    QSet<QUuid> removed;
    const auto differencesFrom = [&](const RecordRuns::Snapshot* base) {
        std::unordered_set<const RecordRuns::Run*> baseRuns;
        // The base's records outside the runs it shares with `now`.
        QHash<QUuid, const ScreenshotItem*> before;
        if (base) {
            baseRuns.reserve(base->size());
            for (const auto& run : *base) {
                baseRuns.insert(run.get());
                if (!nowRuns.contains(run.get())) {
                    for (const ScreenshotItem& item : *run)
                        before.insert(item.id, &item);
                }
            }
        }
        QSet<QUuid> outsideShared;
        std::size_t position = 0;
        for (const auto& run : now) {
            if (baseRuns.contains(run.get())) {
                position += run->size();
                continue;
            }
            for (const ScreenshotItem& item : *run) {
                outsideShared.insert(item.id);
                const ScreenshotItem* old = before.value(item.id);
                if (!old || !(*old == item))
                    upserted.insert(item.id, {position, &item});
                ++position;
            }
        }
        // A record of the base in none of the shared runs nor among the others is gone.
        for (auto entry = before.cbegin(); entry != before.cend(); ++entry) {
            if (!outsideShared.contains(entry.key()))
                removed.insert(entry.key());
        }
    };
    if (bases.empty())
        differencesFrom(nullptr);
    for (const RecordRuns::Snapshot& base : bases)
        differencesFrom(&base);
    batch.records.reserve(std::size_t(upserted.size()));
    for (auto entry = upserted.cbegin(); entry != upserted.cend(); ++entry)
        batch.records.emplace_back(entry.value().first, *entry.value().second);
    std::sort(batch.records.begin(), batch.records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    batch.removed.assign(removed.begin(), removed.end());
    return batch;
}

RecordJournal::RecordJournal(const QString& recordFile)
    : path_(recordFile + QStringLiteral(".journal"))
{
}

RecordJournal::Contents RecordJournal::read()
{
    const RegularFile file = RegularFile::open(path_, RegularFile::Links::refuse);
    if (!file.isOpen())
        return {};
    Contents contents;
    const std::int64_t length = std::min<std::int64_t>(file.size(), kMaxBytes);
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    const std::int64_t got = file.readAt(0, bytes.data(), length);
    if (got < 0) {
        contents.damagedBytes = qsizetype(file.size());
    } else {
        bytes.truncate(qsizetype(got));
        contents = parse(bytes);
        contents.truncated = file.size() > kMaxBytes;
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

void RecordJournal::loaded(const RecordRuns::Snapshot& list, bool journalApplied)
{
    const std::lock_guard lock(mutex_);
    onDisk_ = list;
    // The journal read at start is held by every list taken from now on.
    if (journalApplied || exists_)
        appended_ = std::max<std::uint64_t>(appended_, 1);
}

RecordJournal::WriteTicket RecordJournal::writeStarting(const RecordRuns::Snapshot& list)
{
    const std::lock_guard lock(mutex_);
    const WriteTicket ticket{++writes_, appended_};
    underWay_.emplace_back(ticket.write, list);
    return ticket;
}

void RecordJournal::writeEnded(const WriteTicket& ticket, bool landed)
{
    const std::lock_guard lock(mutex_);
    const auto entry = std::find_if(underWay_.begin(), underWay_.end(),
                                    [&](const auto& write) { return write.first == ticket.write; });
    if (entry == underWay_.end())
        return;
    if (landed) {
        onDisk_ = entry->second;
        // Under the lock that appends: no batch can come between the check and the removal.
        if (exists_ && ticket.holdsBatches == appended_) {
            if (::unlink(QFile::encodeName(path_).constData()) == 0 || errno == ENOENT)
                exists_ = false;
        }
    }
    underWay_.erase(entry);
}

std::optional<QString> RecordJournal::writeChanges(const RecordRuns::Snapshot& now, std::vector<SeenArrival> arrivals)
{
    std::vector<RecordRuns::Snapshot> bases;
    {
        const std::lock_guard lock(mutex_);
        if (onDisk_)
            bases.push_back(*onDisk_);
        for (const auto& [write, list] : underWay_)
            bases.push_back(list);
    }
    const Batch batch = changes(bases, now, std::move(arrivals));
    if (batch.empty())
        return std::nullopt;
    return append(batch);
}

std::optional<QString> RecordJournal::writeLoss(const QString& reason)
{
    Batch batch;
    batch.lostReason = reason;
    return append(batch);
}

std::optional<QString> RecordJournal::append(const Batch& batch)
{
    const QByteArray bytes = frame(batch);
    const std::lock_guard lock(mutex_);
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
    if (status.st_size + bytes.size() > kMaxBytes)
        return fail(EFBIG);
    if (!writeAll(descriptor, bytes) || ::fsync(descriptor) != 0) {
        const int error = errno;
        // A batch cut short is taken back, so the next one follows a whole batch.
        if (::ftruncate(descriptor, status.st_size) == 0)
            (void)::fsync(descriptor);
        return fail(error);
    }
    ::close(descriptor);
    // A journal made now has its name on the disk only once its folder is synced.
    if (status.st_size == 0 && !syncFolder(folder))
        return FileSystemError{errno, folder}.description();
    exists_ = true;
    ++appended_;
    return std::nullopt;
}

} // namespace quillfern
