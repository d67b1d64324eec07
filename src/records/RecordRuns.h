#pragma once

#include "records/RunLineage.h"
#include "records/ScreenshotItem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quillfern {

// The record list as the record file's writer takes it: runs of records, each one shared and never
// changed once made. Taking the list after one record changed, arrived or left makes that record's
// run again and copies the run pointers; every other run is shared with the snapshots taken before,
// which stay as they were for a writer still reading them. Runs start kRunLength long and grow or
// shrink where records arrive or leave (one that doubles is split), so a new record at the front
// costs one run, not the list. A run that records only left since it was made is made again from
// the records it kept, and its lineage tells the writer which: the writer cuts its text instead of
// encoding it. Main thread; a snapshot may go to any thread.
class RecordRuns final {
public:
    using Run = std::vector<ScreenshotItem>;
    static constexpr std::size_t kRunLength = 16;
    // Runs are handed out in chunks of this many, each shared between snapshots until one of its
    // runs changes: a snapshot after one change copies a chunk and the chunk pointers, not a
    // pointer per run.
    static constexpr std::size_t kChunkRuns = 64;
    using Chunk = std::vector<std::shared_ptr<const Run>>;

    // The list's runs in order, read like a vector of run pointers.
    class Snapshot {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::shared_ptr<const Run>;
            using difference_type = std::ptrdiff_t;
            using pointer = const value_type*;
            using reference = const value_type&;
            const_iterator(const Snapshot* snapshot, std::size_t at)
                : snapshot_(snapshot)
                , at_(at)
            {
            }
            const value_type& operator*() const { return (*snapshot_)[at_]; }
            const_iterator& operator++()
            {
                ++at_;
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator before = *this;
                ++at_;
                return before;
            }
            bool operator==(const const_iterator& other) const { return at_ == other.at_; }
            bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

        private:
            const Snapshot* snapshot_;
            std::size_t at_;
        };

        Snapshot() = default;
        Snapshot(std::vector<std::shared_ptr<const Chunk>> chunks, std::size_t runs,
                 std::shared_ptr<RunLineage> lineage = nullptr)
            : chunks_(std::move(chunks))
            , runs_(runs)
            , lineage_(std::move(lineage))
        {
        }
        std::size_t size() const { return runs_; }
        const std::shared_ptr<const Run>& operator[](std::size_t run) const
        {
            return (*chunks_[run / kChunkRuns])[run % kChunkRuns];
        }
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, runs_}; }
        // Which of its runs were made by taking records out of earlier runs; none for a list
        // taken whole.
        const std::shared_ptr<RunLineage>& lineage() const { return lineage_; }

    private:
        std::vector<std::shared_ptr<const Chunk>> chunks_;
        std::size_t runs_ = 0;
        std::shared_ptr<RunLineage> lineage_;
    };

    // The record at `position` was replaced in place; the list is otherwise as before.
    void recordChanged(std::size_t position);
    // `count` records were inserted at `position` / the record at `position` was removed.
    void recordsInserted(std::size_t position, std::size_t count);
    void recordRemoved(std::size_t position);
    // The records at `positions` (ascending, places in the list before) were removed together:
    // one pass over the runs, whatever their number.
    void recordsRemoved(const std::vector<std::size_t>& positions);
    // Records were replaced wholesale or reordered: the next snapshot makes every run again.
    void listChanged();

    // `items` as they stand, which must be the list the changes above were noted on.
    Snapshot snapshot(const std::vector<ScreenshotItem>& items);
    // Makes again, now, runs that changed, up to about `budget` records of them, so that the next
    // snapshot has that much less to copy: a long series of changes spreads the copying over the
    // turns that make them, instead of one turn of the save. True when changed runs are left.
    bool remakeChanged(const std::vector<ScreenshotItem>& items, std::size_t budget);

    // How many records of `items` the next snapshot makes runs of again.
    std::size_t changedRecords(const std::vector<ScreenshotItem>& items) const;

    static std::size_t count(const Snapshot& snapshot);

private:
    struct Slot {
        std::shared_ptr<const Run> run;
        // The run's length in the list as it stands, which the next snapshot gives it.
        std::size_t length = 0;
        bool stale = false;
        // While records have only left the slot since `run` was made: the places in `run` of the
        // records it still holds, from which the next snapshot's run and its text are made.
        bool shrunkOnly = false;
        std::vector<std::uint32_t> kept;
    };
    // The slot, holding the list from `begin`, loses the records at `first`...`last`.
    static void shrink(Slot& slot, std::size_t begin, std::vector<std::size_t>::const_iterator first,
                       std::vector<std::size_t>::const_iterator last);
    // The slot's records as the list holds them from `begin`, its lineage noted.
    void remake(Slot& slot, const std::vector<ScreenshotItem>& items, std::size_t begin);
    // The slot holding `position` and the position its run starts at; for a position just past
    // the end, the last slot (none when there are no slots).
    std::pair<std::size_t, std::size_t> slotOf(std::size_t position) const;
    // Whether the changes noted describe `items`: the runs' lengths add up to its length.
    bool describes(const std::vector<ScreenshotItem>& items) const;
    // Cuts the list into new, stale runs when the changes noted do not describe it.
    void cutAfresh(const std::vector<ScreenshotItem>& items);

    // Marks the chunk of `slot` to be made again, or every chunk from it on when slots were added
    // or taken out before the next ones.
    void chunkChanged(std::size_t slot) { staleChunks_.push_back(slot / kChunkRuns); }
    void slotsShifted(std::size_t slot) { shiftedFrom_ = std::min(shiftedFrom_, slot / kChunkRuns); }

    std::vector<Slot> slots_;
    // The slot and start position the last walk of slotOf found.
    mutable std::pair<std::size_t, std::size_t> lastFound_;
    bool allStale_ = true;
    std::vector<std::shared_ptr<const Chunk>> chunks_;
    std::vector<std::size_t> staleChunks_;
    std::size_t shiftedFrom_ = 0;
    std::shared_ptr<RunLineage> lineage_ = std::make_shared<RunLineage>();
};

} // namespace quillfern
