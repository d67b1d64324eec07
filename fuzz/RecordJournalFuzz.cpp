// Feeds arbitrary bytes to the record journal's reader: it must never crash nor read past the
// bytes; every batch it takes must read back the same once written again; and applying what it
// took to a list must leave every record id once.
#include "records/RecordJournal.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quillfern::RecordJournal;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RecordJournal::Contents contents = RecordJournal::parse(bytes);
    if (contents.damagedBytes < 0 || contents.damagedBytes > bytes.size())
        std::abort();
    for (const RecordJournal::Batch& batch : contents.batches) {
        const RecordJournal::Contents again = RecordJournal::parse(RecordJournal::frame(batch));
        if (again.batches.size() != 1 || again.lostSomething() != batch.lostReason.has_value())
            std::abort();
        const RecordJournal::Batch& copy = again.batches.front();
        if (copy.records != batch.records || copy.removed != batch.removed || copy.arrivals != batch.arrivals
            || copy.lostReason != batch.lostReason)
            std::abort();
    }
    std::vector<quillfern::ScreenshotItem> items;
    std::vector<quillfern::SeenArrival> arrivals;
    RecordJournal::apply(contents, items, arrivals);
    QSet<QUuid> ids;
    for (const quillfern::ScreenshotItem& item : items) {
        if (ids.contains(item.id))
            std::abort();
        ids.insert(item.id);
    }
    return 0;
}
