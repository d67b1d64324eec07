#pragma once

#include "records/ScreenshotItem.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillfern {

// Which runs of the record list were made from an earlier run by taking records out of it, and
// which of its records they kept: the writer then cuts a shrunk run's text out of the earlier
// run's text instead of encoding its records again, so a removal of thousands of records spread
// over the whole list costs the next write no encoding at all.
//
// An entry lasts until the writer has taken it or the run it describes is gone; a run made from a
// run that itself has an entry is described from the first one, so entries never chain. Noted on
// the main thread, read by the writer: any thread, calls serialized by its own short lock.
class RunLineage final {
public:
    using Run = std::vector<ScreenshotItem>;

    struct Origin {
        // Kept alive by the entry, so that its address names it while the writer looks it up.
        std::shared_ptr<const Run> from;
        // The places in `from` of the made run's records, in order.
        std::vector<std::uint32_t> kept;
    };

    // `made` holds the records of `from` at the places `kept`, in that order, and nothing else.
    void note(const std::shared_ptr<const Run>& made, std::shared_ptr<const Run> from, std::vector<std::uint32_t> kept);
    // Where `made` came from, when it was noted and is still the run noted.
    std::optional<Origin> originOf(const std::shared_ptr<const Run>& made) const;
    // The writer has the run's text: its entry has served.
    void forget(const Run* made);

    std::size_t size() const;

private:
    struct Entry {
        std::weak_ptr<const Run> made;
        Origin origin;
    };
    // Drops the entries of runs that are gone; called as the table doubles, so its cost is spread
    // over the notes.
    void dropGone();

    mutable std::mutex mutex_;
    std::unordered_map<const Run*, Entry> entries_;
    std::size_t sizeAtLastSweep_ = 0;
};

} // namespace quillfern
