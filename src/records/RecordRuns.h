#pragma once

#include "records/ScreenshotItem.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quillfern {

// The record list as the record file's writer takes it: runs of records, each one shared and never
// changed once made. Taking the list after one record changed, arrived or left makes that record's
// run again and copies the run pointers; every other run is shared with the snapshots taken before,
// which stay as they were for a writer still reading them. Runs start kRunLength long and grow or
// shrink where records arrive or leave (one that doubles is split), so a new record at the front
// costs one run, not the list. Main thread; a snapshot may go to any thread.
class RecordRuns final {
public:
    using Run = std::vector<ScreenshotItem>;
    using Snapshot = std::vector<std::shared_ptr<const Run>>;
    static constexpr std::size_t kRunLength = 16;

    // The record at `position` was replaced in place; the list is otherwise as before.
    void recordChanged(std::size_t position);
    // A record was inserted at `position` / the record at `position` was removed.
    void recordInserted(std::size_t position);
    void recordRemoved(std::size_t position);
    // Records were replaced wholesale or reordered: the next snapshot makes every run again.
    void listChanged();

    // `items` as they stand, which must be the list the changes above were noted on.
    Snapshot snapshot(const std::vector<ScreenshotItem>& items);
    // Makes again, now, runs that changed, up to about `budget` records of them, so that the next
    // snapshot has that much less to copy: a long series of changes spreads the copying over the
    // turns that make them, instead of one turn of the save.
    void remakeChanged(const std::vector<ScreenshotItem>& items, std::size_t budget);

    static std::size_t count(const Snapshot& snapshot);

private:
    struct Slot {
        std::shared_ptr<const Run> run;
        // The run's length in the list as it stands, which the next snapshot gives it.
        std::size_t length = 0;
        bool stale = false;
    };
    // The slot holding `position` and the position its run starts at; for a position just past
    // the end, the last slot (none when there are no slots).
    std::pair<std::size_t, std::size_t> slotOf(std::size_t position) const;
    // Cuts the list into new, stale runs when the changes noted do not describe it.
    void cutAfresh(const std::vector<ScreenshotItem>& items);

    std::vector<Slot> slots_;
    bool allStale_ = true;
};

} // namespace quillfern
