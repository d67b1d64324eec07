#include "records/RecordRuns.h"

#include <algorithm>

namespace quillfern {

namespace {

std::shared_ptr<const RecordRuns::Run> makeRun(const std::vector<ScreenshotItem>& items, std::size_t run)
{
    const std::size_t begin = run * RecordRuns::kRunLength;
    const std::size_t end = std::min(items.size(), begin + RecordRuns::kRunLength);
    return std::make_shared<const RecordRuns::Run>(items.begin() + std::ptrdiff_t(begin),
                                                   items.begin() + std::ptrdiff_t(end));
}

} // namespace

void RecordRuns::recordChanged(std::size_t position)
{
    if (allStale_)
        return;
    const std::size_t run = position / kRunLength;
    // A burst of changes to one record (or its neighbours) between two saves is noted once.
    if (staleRuns_.empty() || staleRuns_.back() != run)
        staleRuns_.push_back(run);
}

void RecordRuns::listChanged()
{
    allStale_ = true;
    staleRuns_.clear();
}

RecordRuns::Snapshot RecordRuns::snapshot(const std::vector<ScreenshotItem>& items)
{
    const std::size_t runCount = (items.size() + kRunLength - 1) / kRunLength;
    if (allStale_ || runs_.size() != runCount) {
        runs_.clear();
        runs_.reserve(runCount);
        for (std::size_t run = 0; run < runCount; ++run)
            runs_.push_back(makeRun(items, run));
    } else {
        std::sort(staleRuns_.begin(), staleRuns_.end());
        staleRuns_.erase(std::unique(staleRuns_.begin(), staleRuns_.end()), staleRuns_.end());
        for (const std::size_t run : staleRuns_) {
            if (run < runCount)
                runs_[run] = makeRun(items, run);
        }
    }
    staleRuns_.clear();
    allStale_ = false;
    return runs_;
}

std::size_t RecordRuns::count(const Snapshot& snapshot)
{
    std::size_t total = 0;
    for (const auto& run : snapshot)
        total += run->size();
    return total;
}

} // namespace quillfern
