#pragma once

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
#include <utility>
#include <vector>

namespace quillfern {

// What the record file could not take in the time a quit has: the records changed since the last
// whole write, written down in a short synced file beside it, which the next start applies to the
// list before anything else and removes once a whole write holds them.
// - The file is a series of batches, each appended whole and synced: a header line
//   ("QFJ1 <length> <SHA-256 of the payload>") and a payload line of compact JSON. A batch whose
//   header or payload does not check out is skipped up to the next header, so a batch cut short
//   by a kill or a full disk costs only itself; an entry inside a batch that does not decode is
//   left out. Both are counted and said in the log.
// - A batch holds every record that differs from what the disk may hold (its position in the list
//   with it), the ids of records removed, and the files seen arriving without a record. Applied in
//   order, by id, it gives the same list whatever whole write landed last.
// - The file never grows past kMaxBytes: a batch that would make it longer is refused, and a
//   longer file is read only that far.
// - It also keeps, for the writer, which lists the disk may hold: the list as loaded or last
//   written, and the one a write is under way with. Any thread; calls are serialized by its lock.
class RecordJournal final {
public:
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;

    struct Batch {
        // Each record as it now stands, with its position in the list.
        std::vector<std::pair<std::size_t, ScreenshotItem>> records;
        std::vector<QUuid> removed;
        std::vector<SeenArrival> arrivals;
        // Set by a quit that could write down nothing else: the changes it could not keep are lost,
        // and why, for the next start to say.
        std::optional<QString> lostReason;

        bool empty() const { return records.empty() && removed.empty() && arrivals.empty() && !lostReason; }
    };

    struct Contents {
        std::vector<Batch> batches;
        // Entries in whole batches that did not decode.
        std::int64_t ignoredEntries = 0;
        // Bytes that were no whole batch: a batch cut short, or damage.
        qsizetype damagedBytes = 0;
        // The file was longer than kMaxBytes; what lies past it was not read.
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
    // What `now` holds that differs from each of `bases` (records changed, added or removed), with
    // `arrivals`.
    static Batch changes(const std::vector<RecordRuns::Snapshot>& bases, const RecordRuns::Snapshot& now,
                         std::vector<SeenArrival> arrivals);

    // The journal of the record file at `recordFile`: "<recordFile>.journal".
    explicit RecordJournal(const QString& recordFile);
    QString path() const { return path_; }

    // Reads the file (regular files only, never blocking); nothing when there is none.
    Contents read();
    // The list that was read from the disk at start, with the journal that was applied to it.
    void loaded(const RecordRuns::Snapshot& list, bool journalApplied);
    // A whole write of `list` is about to start: until it ends, the disk may hold that list.
    struct WriteTicket {
        std::uint64_t write = 0;
        // The batches the list holds: every one appended before it was taken.
        std::uint64_t holdsBatches = 0;
    };
    WriteTicket writeStarting(const RecordRuns::Snapshot& list);
    // The write has ended. One that `landed` replaced the record file with its list: that is the
    // disk's list now, and a journal whose every batch it holds is removed.
    void writeEnded(const WriteTicket& ticket, bool landed);
    // Appends and syncs what `now` changed since any list the disk may hold, with `arrivals`; none
    // when written (or nothing to write), else why not.
    std::optional<QString> writeChanges(const RecordRuns::Snapshot& now, std::vector<SeenArrival> arrivals);
    // Appends and syncs a batch that says only that the changes are lost, and why.
    std::optional<QString> writeLoss(const QString& reason);

private:
    std::optional<QString> append(const Batch& batch);

    QString path_;
    mutable std::mutex mutex_;
    std::optional<RecordRuns::Snapshot> onDisk_;
    std::vector<std::pair<std::uint64_t, RecordRuns::Snapshot>> underWay_;
    std::uint64_t writes_ = 0;
    // Batches appended in this process (and 1 for a journal applied at start), and the count a
    // whole write's list holds: a write holds every batch appended before its list was taken.
    std::uint64_t appended_ = 0;
    bool exists_ = false;
};

} // namespace quillfern
