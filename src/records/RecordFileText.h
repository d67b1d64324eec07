#pragma once

#include "records/RecordRuns.h"
#include "records/SeenArrival.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quillfern {

// The record file's text, kept run by run from one write to the next:
// - text() gives the text of a list taken in runs as pieces in order, whose concatenation is the
//   very text ScreenshotRecordStore::encode makes of the same list;
// - a run already encoded by an earlier call, and still alive, lends its text unchanged; only runs
//   made since are encoded, so a write after one change costs one run's encoding, whatever the
//   list's length; texts of runs no longer in the list are dropped;
// - a run made by taking records out of a run whose text is kept (the snapshot's lineage says so)
//   gets its text cut out of that text, record by record, without encoding any of them.
// Any thread; calls are serialized by its own lock.
class RecordFileText final {
public:
    struct Pieces {
        // Views into `texts`, in the file's order.
        std::vector<QByteArrayView> pieces;
        std::vector<QByteArray> texts;
        qsizetype size = 0;

        QByteArray joined() const;
    };

    // With `arrivals` after the records, as ScreenshotRecordStore::encode puts them.
    Pieces text(std::int64_t version, const RecordRuns::Snapshot& runs, const std::vector<SeenArrival>& arrivals = {});

    // The runs whose text is kept (for tests).
    std::size_t keptRuns() const;
    // How many records were encoded since it was made (for tests).
    std::size_t encodedRecords() const;

private:
    struct Kept {
        std::weak_ptr<const RecordRuns::Run> run;
        // The run's records, each preceded by a comma.
        QByteArray text;
        // Where each record's text ends in `text`.
        std::vector<qsizetype> ends;
    };
    Kept encoded(const std::shared_ptr<const RecordRuns::Run>& run);

    mutable std::mutex mutex_;
    std::unordered_map<const RecordRuns::Run*, Kept> kept_;
    std::size_t encodedRecords_ = 0;
};

} // namespace quillfern
