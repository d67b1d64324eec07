/*
 * Builds the record file's JSON text, {"version":…,"items":[…] followed by the arrivals}, from a
 * snapshot of record runs. It keeps the encoded text of each run between calls, keyed by the run's
 * address. A run seen before lends its text again, and a run derived by dropping records from a
 * kept run is cut out of that run's text. Any other run is serialized again. The result is a list
 * of views into the texts it holds, and joined copies them into one buffer. A mutex guards the
 * kept texts and the count of encoded records.
 */
#include "records/RecordFileText.h"

#include "platform/JsonCoding.h"
#include "records/ScreenshotItem.h"
#include "records/ScreenshotRecordStore.h"

#include <cstring>
#include <utility>

namespace quillfern {

RecordFileText::Kept RecordFileText::encoded(const std::shared_ptr<const RecordRuns::Run>& run)
{
    // Every record is preceded by a comma, and ends[i] is the byte offset just past record i. For
    // example, records A and BC give ",A,BC" with ends 2 and 5.
    Kept made{run, {}, {}};
    made.ends.reserve(run->size());
    for (const ScreenshotItem& item : *run) {
        made.text.append(',');
        made.text.append(json::serialize(encodeRecord(item)));
        made.ends.push_back(made.text.size());
    }
    // This counts only records that are serialized here, not those taken from kept text.
    encodedRecords_ += run->size();
    return made;
}

QByteArray RecordFileText::Pieces::joined() const
{
    // `size` must be the sum of the piece sizes, as text() sets it, or the copies below would not
    // fill the buffer exactly.
    QByteArray text(size, Qt::Uninitialized);
    char* out = text.data();
    for (const QByteArrayView piece : pieces) {
        std::memcpy(out, piece.data(), std::size_t(piece.size()));
        out += piece.size();
    }
    return text;
}

RecordFileText::Pieces RecordFileText::text(std::int64_t version, const RecordRuns::Snapshot& runs,
                                            const std::vector<SeenArrival>& arrivals)
{
    const std::lock_guard lock(mutex_);
    Pieces made;
    made.texts.reserve(runs.size() + 2);
    made.texts.push_back(QByteArray(R"({"version":)") + json::serialize(json::Json(version)) + R"(,"items":[)");
    // The texts of the runs in this list; what is left in kept_ afterwards belongs to none.
    std::unordered_map<const RecordRuns::Run*, Kept> kept;
    kept.reserve(runs.size());
    for (const auto& run : runs) {
        if (run->empty())
            continue;
        const auto earlier = kept_.find(run.get());
        // An address that a freed run had may be a new run's now: only the run itself lends its text.
        if (earlier != kept_.end() && earlier->second.run.lock() == run) {
            made.texts.push_back(earlier->second.text);
            kept.try_emplace(run.get(), std::move(earlier->second));
            kept_.erase(earlier);
            continue;
        }
        // A run that only lost records: its text is the earlier run's, less theirs.
        const std::optional<RunLineage::Origin> origin = runs.lineage() ? runs.lineage()->originOf(run) : std::nullopt;
        const auto from = origin ? kept_.find(origin->from.get()) : kept_.end();
        if (from != kept_.end() && from->second.run.lock() == origin->from) {
            const Kept& source = from->second;
            Kept cut{run, {}, {}};
            qsizetype length = 0;
            // `origin->kept` holds record places in the source run. With ends 2 and 5, keeping
            // place 1 takes bytes 2 to 5, which is ",BC", 3 bytes.
            for (const std::uint32_t place : origin->kept)
                length += source.ends[place] - (place == 0 ? 0 : source.ends[place - 1]);
            cut.text.reserve(length);
            cut.ends.reserve(origin->kept.size());
            for (const std::uint32_t place : origin->kept) {
                const qsizetype begin = place == 0 ? 0 : source.ends[place - 1];
                cut.text.append(QByteArrayView(source.text).sliced(begin, source.ends[place] - begin));
                cut.ends.push_back(cut.text.size());
            }
            made.texts.push_back(cut.text);
            kept.try_emplace(run.get(), std::move(cut));
        } else {
            Kept text = encoded(run);
            made.texts.push_back(text.text);
            kept.try_emplace(run.get(), std::move(text));
        }
        if (origin)
            runs.lineage()->forget(run.get());
    }
    // Runs that are absent from this snapshot lose their kept text here.
    kept_ = std::move(kept);
    made.texts.push_back("]" + ScreenshotRecordStore::arrivalsText(arrivals) + "}");
    made.pieces.reserve(made.texts.size());
    for (std::size_t i = 0; i < made.texts.size(); ++i) {
        // The views point into made.texts, which gets no more entries after this point.
        QByteArrayView piece(made.texts[i]);
        // The first record has no comma before it.
        if (i == 1 && i + 1 < made.texts.size())
            piece = piece.sliced(1);
        made.pieces.push_back(piece);
        made.size += piece.size();
    }
    return made;
}

std::size_t RecordFileText::keptRuns() const
{
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

std::size_t RecordFileText::encodedRecords() const
{
    const std::lock_guard lock(mutex_);
    return encodedRecords_;
}

} // namespace quillfern
