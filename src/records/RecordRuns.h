#pragma once

#include "records/ScreenshotItem.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quillfern {

// The record list as the record file's writer takes it: runs of records, each one shared and never
// changed once made. Taking the list after one record changed makes that record's run again and
// copies the run pointers; every other run is shared with the snapshots taken before, which stay
// as they were for a writer still reading them. Main thread; a snapshot may go to any thread.
class RecordRuns final {
public:
    using Run = std::vector<ScreenshotItem>;
    using Snapshot = std::vector<std::shared_ptr<const Run>>;
    static constexpr std::size_t kRunLength = 16;

    // The record at `position` was replaced in place; the list is otherwise as before.
    void recordChanged(std::size_t position);
    // Records were added, removed or reordered: the next snapshot makes every run again.
    void listChanged();

    // `items` as they stand, which must be the list the changes above were noted on.
    Snapshot snapshot(const std::vector<ScreenshotItem>& items);

    static std::size_t count(const Snapshot& snapshot);

private:
    Snapshot runs_;
    std::vector<std::size_t> staleRuns_;
    bool allStale_ = true;
};

} // namespace quillfern
