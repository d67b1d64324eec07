#pragma once

#include "platform/JsonCoding.h"
#include "records/RecordRuns.h"
#include "records/ScreenshotItem.h"
#include "records/SeenArrival.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfern {

// The records' write-ahead log: every change, written down in a short synced file beside the
// record file as soon as it is made, which the next start applies to the list before anything
// else. The whole file is written after it, as long as that takes; once a whole write that holds
// every batch has landed, the journal goes.
// - The file is a series of batches, each appended whole and synced: a header line
//   ("QFJ1 <length> <SHA-256 of the payload>") and a payload line of compact JSON. A batch whose
//   header or payload does not check out is skipped up to the next header, so a batch cut short
//   by a kill or a full disk costs only itself; an entry inside a batch that does not decode is
//   left out. Both are counted and said in the log.
// - A batch takes the list from the one the batches before it give (or from any list a whole
//   write may have put on the disk meanwhile) to the list as it stood when the batch was taken:
//   the records that are new there, whole, with their places; for the others, only the fields
//   that differ, grouped where many records changed alike (a Keep of thousands is their ids and
//   one state); the ids of records removed; the files seen arriving without a record.
// - So the batches, applied in order by id, give the latest list over whichever whole write
//   landed last, also over one that already holds some of them: each field ends as the last batch
//   that names it left it, which no later change can have altered unnamed.
// - Past an eighth of its bound, the file is made again as one batch from the lists the disk may
//   hold, where that is shorter; it never grows past its bound (a batch that would make it longer
//   is refused), and a longer file is read only that far. A batch near the bound is a change of
//   most fields of a list of hundreds of megabytes: as long as the whole file, and no quicker.
// - It also keeps, for the batches, which lists the disk may hold: the list as loaded or last
//   written, and those of whole writes under way. Any thread; calls are serialized by its lock.
class RecordJournal final {
public:
    static constexpr qsizetype kMaxBytes = 512 * 1024 * 1024;

    // A change of the same fields to the same values on several records, in the record's coding:
    // the keys that now hold `set`'s values, and those the record no longer has.
    struct Patch {
        std::vector<QUuid> ids;
        json::Json set = json::Json::object();
        std::vector<std::string> unset;
    };

    struct Batch {
        // Records new to some list the batch applies to: each whole, with its place in the list.
        std::vector<std::pair<std::size_t, ScreenshotItem>> records;
        // Records every such list has, changed in place.
        std::vector<Patch> patches;
        std::vector<QUuid> removed;
        std::vector<SeenArrival> arrivals;
        // Set by a quit that could write down nothing else: the changes it could not keep are lost,
        // and why, for the next start to say.
        std::optional<QString> lostReason;

        bool empty() const
        {
            return records.empty() && patches.empty() && removed.empty() && arrivals.empty() && !lostReason;
        }
    };

    struct Contents {
        std::vector<Batch> batches;
        // Entries in whole batches that did not decode.
        std::int64_t ignoredEntries = 0;
        // Bytes that were no whole batch: a batch cut short, or damage.
        qsizetype damagedBytes = 0;
        // The file was longer than its bound; what lies past it was not read.
        bool truncated = false;

        // Something written at a quit did not come back: a batch, an entry, or a quit's own word.
        bool lostSomething() const;
        std::optional<QString> lostReason() const;
    };

    // The list as it stands after `contents`: `items` and `arrivals` as loaded from the record file.
    static void apply(const Contents& contents, std::vector<ScreenshotItem>& items, std::vector<SeenArrival>& arrivals);

    // One batch as it stands in the file (header and payload lines).
    static QByteArray frame(const Batch& batch);
    // Every batch in `bytes`; never throws.
    static Contents parse(const QByteArray& bytes);
    // What takes each of `bases` to `now`: records new to any of them whole, records changed in
    // any field patched (every field that differs from one of them), records gone removed; with
    // `arrivals`.
    static Batch changes(const std::vector<RecordRuns::Snapshot>& bases, const RecordRuns::Snapshot& now,
                         std::vector<SeenArrival> arrivals);

    // The journal of the record file at `recordFile`: "<recordFile>.journal", never longer than
    // `maxBytes` (kMaxBytes but in tests of its bound).
    explicit RecordJournal(const QString& recordFile, qsizetype maxBytes = kMaxBytes);
    QString path() const { return path_; }

    // Reads the file (regular files only, never blocking); nothing when there is none.
    Contents read();
    // The list that was read from the disk at start, with the journal that was applied to it: the
    // batches to come take the list from there.
    void loaded(const RecordRuns::Snapshot& list, std::vector<SeenArrival> arrivals, bool journalApplied);

    // The moments at which a list is taken, for a batch or a whole write, numbered in the order
    // they are taken (the window's thread): a whole write holds every batch taken before it.
    std::uint64_t nextMoment();

    // A whole write of `list` is about to start: until it ends, the disk may hold that list.
    struct WriteTicket {
        std::uint64_t moment = 0;
    };
    WriteTicket writeStarting(const RecordRuns::Snapshot& list, std::vector<SeenArrival> arrivals = {});
    // The write has ended. One that `landed` replaced the record file with its list: that is the
    // disk's list now, and a journal none of whose batches was taken after it is removed.
    void writeEnded(const WriteTicket& ticket, bool landed);

    // Appends and syncs what `now`, taken at `moment`, changed since the list the batches give and
    // any list the disk may hold, with those of `arrivals` that some of them lack. Nothing to do
    // for a list that a landed whole write holds already. None when written (or nothing to write),
    // else why not.
    std::optional<QString> writeChanges(std::uint64_t moment, const RecordRuns::Snapshot& now,
                                        std::vector<SeenArrival> arrivals);
    // The same, for a list taken now.
    std::optional<QString> writeChanges(const RecordRuns::Snapshot& now, std::vector<SeenArrival> arrivals)
    {
        return writeChanges(nextMoment(), now, std::move(arrivals));
    }
    // Appends and syncs a batch that says only that the changes are lost, and why.
    std::optional<QString> writeLoss(const QString& reason);
    // The journal is on the disk: the record file alone is not the latest list.
    bool exists() const;

private:
    // A list with the screenshots seen arriving that it had no record of, and when it was taken.
    struct Listed {
        RecordRuns::Snapshot runs;
        std::vector<SeenArrival> arrivals;
        std::uint64_t moment = 0;
    };
    // Every list that a batch of a list taken at `moment` must take to it: the one the batches
    // give, the disk's, and those of writes under way, each taken before it. A write taken after
    // it appends a batch of its own after it before it lands; were its list a base, the batch
    // would take that later list back to this one.
    std::vector<const Listed*> basesLocked(std::uint64_t moment) const;
    std::optional<QString> appendLocked(const QByteArray& bytes, const Listed* now);
    // Makes the file again as `bytes` alone, in place of what it held.
    std::optional<QString> replaceLocked(const QByteArray& bytes);

    QString path_;
    qsizetype maxBytes_;
    mutable std::mutex mutex_;
    // The list the batches written give, over whichever list the disk holds.
    std::optional<Listed> journaled_;
    std::optional<Listed> onDisk_;
    std::uint64_t onDiskMoment_ = 0;
    // The disk's list is the record file itself, with no batch of an earlier run to apply.
    bool onDiskIsTheFile_ = false;
    std::vector<std::pair<std::uint64_t, Listed>> underWay_;
    std::uint64_t moments_ = 0;
    // The moment of the list the batches appended in this process give (a batch with nothing to
    // write gives the list it was taken from too).
    std::uint64_t lastAppended_ = 0;
    bool exists_ = false;
};

} // namespace quillfern
