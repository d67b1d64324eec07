#include "records/RecordRuns.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <tuple>

namespace quillfern {

namespace {

std::shared_ptr<const RecordRuns::Run> makeRecordRun(const std::vector<ScreenshotItem>& items, std::size_t begin,
                                                     std::size_t length)
{
    return std::make_shared<const RecordRuns::Run>(items.begin() + std::ptrdiff_t(begin),
                                                   items.begin() + std::ptrdiff_t(begin + length));
}

} // namespace

std::pair<std::size_t, std::size_t> RecordRuns::slotOf(std::size_t position) const
{
    // A linear walk over the runs: a sixteenth of the records, pointer-sized steps. It goes on from
    // where the last walk ended when that is at or before `position`: a decision over many records
    // notes their changes in list order, and a walk from the front for each would cost the square
    // of their number.
    std::size_t slot = 0;
    std::size_t begin = 0;
    if (lastFound_.first < slots_.size() && lastFound_.second <= position)
        std::tie(slot, begin) = lastFound_;
    for (; slot < slots_.size(); ++slot) {
        if (position < begin + slots_[slot].length || slot + 1 == slots_.size()) {
            lastFound_ = {slot, begin};
            return {slot, begin};
        }
        begin += slots_[slot].length;
    }
    return {0, 0};
}

void RecordRuns::recordChanged(std::size_t position)
{
    if (allStale_ || slots_.empty())
        return;
    const std::size_t slot = slotOf(position).first;
    slots_[slot].stale = true;
    slots_[slot].shrunkOnly = false;
    chunkChanged(slot);
}

void RecordRuns::recordsInserted(std::size_t position, std::size_t count)
{
    if (allStale_ || count == 0)
        return;
    // Runs grow, split or go: where the last walk ended may no longer be where it was.
    const auto forgetLastFound = qScopeGuard([this] { lastFound_ = {}; });
    std::size_t slot = 0;
    if (slots_.empty()) {
        slots_.push_back(Slot{nullptr, count, true, false, {}});
        slotsShifted(0);
    } else {
        slot = slotOf(position).first;
        Slot& grown = slots_[slot];
        grown.length += count;
        grown.stale = true;
        grown.shrunkOnly = false;
        chunkChanged(slot);
    }
    // A run grown long is cut into runs of the usual length (the last takes the rest): a batch of
    // thousands becomes as many runs as a list read whole.
    const std::size_t length = slots_[slot].length;
    if (length < 2 * kRunLength)
        return;
    const std::size_t pieces = length / kRunLength;
    std::vector<Slot> cut;
    cut.reserve(pieces - 1);
    for (std::size_t piece = 1; piece < pieces; ++piece) {
        const std::size_t pieceLength = piece + 1 == pieces ? length - piece * kRunLength : kRunLength;
        cut.push_back(Slot{nullptr, pieceLength, true, false, {}});
    }
    slots_[slot].length = kRunLength;
    slots_.insert(slots_.begin() + std::ptrdiff_t(slot) + 1, std::make_move_iterator(cut.begin()),
                  std::make_move_iterator(cut.end()));
    slotsShifted(slot + 1);
}

void RecordRuns::recordRemoved(std::size_t position)
{
    if (allStale_ || slots_.empty())
        return;
    const auto forgetLastFound = qScopeGuard([this] { lastFound_ = {}; });
    const auto [slot, begin] = slotOf(position);
    if (slots_[slot].length <= 1) {
        slots_.erase(slots_.begin() + std::ptrdiff_t(slot));
        slotsShifted(slot);
        return;
    }
    const std::vector<std::size_t> removed{position};
    shrink(slots_[slot], begin, removed.begin(), removed.end());
    chunkChanged(slot);
}

void RecordRuns::recordsRemoved(const std::vector<std::size_t>& positions)
{
    if (allStale_ || slots_.empty() || positions.empty())
        return;
    lastFound_ = {};
    // One walk along the runs and the positions together; runs left empty are taken out as the
    // slots are moved down over them.
    auto next = positions.begin();
    std::size_t begin = 0;
    std::size_t kept = 0;
    std::optional<std::size_t> firstGone;
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        Slot& current = slots_[slot];
        const std::size_t end = begin + current.length;
        auto last = next;
        while (last != positions.end() && *last < end)
            ++last;
        const auto leaving = std::size_t(last - next);
        if (leaving == current.length) {
            if (!firstGone)
                firstGone = kept;
        } else {
            if (leaving > 0) {
                shrink(current, begin, next, last);
                if (!firstGone)
                    chunkChanged(kept);
            }
            if (kept != slot)
                slots_[kept] = std::move(current);
            ++kept;
        }
        next = last;
        begin = end;
    }
    slots_.resize(kept);
    if (firstGone)
        slotsShifted(*firstGone);
}

void RecordRuns::shrink(Slot& slot, std::size_t begin, std::vector<std::size_t>::const_iterator first,
                        std::vector<std::size_t>::const_iterator last)
{
    const auto leaving = std::size_t(last - first);
    // A run changed otherwise since it was made is made from the list, as any changed run.
    if (slot.stale && !slot.shrunkOnly) {
        slot.length -= leaving;
        return;
    }
    if (!slot.shrunkOnly) {
        slot.kept.resize(slot.length);
        for (std::size_t place = 0; place < slot.length; ++place)
            slot.kept[place] = std::uint32_t(place);
        slot.shrunkOnly = true;
    }
    std::size_t written = 0;
    for (std::size_t place = 0; place < slot.kept.size(); ++place) {
        if (first != last && *first == begin + place) {
            ++first;
            continue;
        }
        slot.kept[written++] = slot.kept[place];
    }
    slot.kept.resize(written);
    slot.length -= leaving;
    slot.stale = true;
}

void RecordRuns::remake(Slot& slot, const std::vector<ScreenshotItem>& items, std::size_t begin)
{
    std::shared_ptr<const Run> made = makeRecordRun(items, begin, slot.length);
    if (slot.shrunkOnly && slot.run)
        lineage_->note(made, std::move(slot.run), std::move(slot.kept));
    slot.run = std::move(made);
    slot.stale = false;
    slot.shrunkOnly = false;
    slot.kept = {};
}

void RecordRuns::listChanged()
{
    allStale_ = true;
    slots_.clear();
    lastFound_ = {};
}

void RecordRuns::cutAfresh(const std::vector<ScreenshotItem>& items)
{
    // A list the changes were not noted on is taken whole, as after a wholesale change.
    if (!describes(items)) {
        slots_.clear();
        for (std::size_t begin = 0; begin < items.size(); begin += kRunLength)
            slots_.push_back(Slot{nullptr, std::min(kRunLength, items.size() - begin), true, false, {}});
        slotsShifted(0);
        lastFound_ = {};
    }
    allStale_ = false;
}

bool RecordRuns::remakeChanged(const std::vector<ScreenshotItem>& items, std::size_t budget)
{
    cutAfresh(items);
    std::size_t begin = 0;
    std::size_t made = 0;
    for (Slot& slot : slots_) {
        if (slot.stale && made >= budget)
            return true;
        if (slot.stale) {
            remake(slot, items, begin);
            made += slot.length;
        }
        begin += slot.length;
    }
    return false;
}

RecordRuns::Snapshot RecordRuns::snapshot(const std::vector<ScreenshotItem>& items)
{
    cutAfresh(items);
    std::size_t begin = 0;
    for (Slot& slot : slots_) {
        if (slot.stale)
            remake(slot, items, begin);
        begin += slot.length;
    }
    // Chunks of runs that changed, and every chunk after slots were added or taken out, are made
    // again; the others are shared with the snapshots before.
    const std::size_t chunkCount = (slots_.size() + kChunkRuns - 1) / kChunkRuns;
    const auto makeChunk = [&](std::size_t chunk) {
        const std::size_t first = chunk * kChunkRuns;
        const std::size_t last = std::min(slots_.size(), first + kChunkRuns);
        auto made = std::make_shared<Chunk>();
        made->reserve(last - first);
        for (std::size_t slot = first; slot < last; ++slot)
            made->push_back(slots_[slot].run);
        chunks_[chunk] = std::move(made);
    };
    const std::size_t shifted = std::min(shiftedFrom_, chunks_.size());
    chunks_.resize(chunkCount);
    for (std::size_t chunk = shifted; chunk < chunkCount; ++chunk)
        makeChunk(chunk);
    std::sort(staleChunks_.begin(), staleChunks_.end());
    staleChunks_.erase(std::unique(staleChunks_.begin(), staleChunks_.end()), staleChunks_.end());
    for (const std::size_t chunk : staleChunks_) {
        if (chunk < shifted && chunk < chunkCount)
            makeChunk(chunk);
    }
    staleChunks_.clear();
    shiftedFrom_ = chunkCount;
    return Snapshot(chunks_, slots_.size(), lineage_);
}

bool RecordRuns::describes(const std::vector<ScreenshotItem>& items) const
{
    std::size_t noted = 0;
    for (const Slot& slot : slots_)
        noted += slot.length;
    return !allStale_ && noted == items.size();
}

std::size_t RecordRuns::changedRecords(const std::vector<ScreenshotItem>& items) const
{
    // A list the changes were not noted on is made again whole.
    if (!describes(items))
        return items.size();
    std::size_t changed = 0;
    for (const Slot& slot : slots_) {
        if (slot.stale)
            changed += slot.length;
    }
    return changed;
}

std::size_t RecordRuns::count(const Snapshot& snapshot)
{
    std::size_t total = 0;
    for (const auto& run : snapshot)
        total += run->size();
    return total;
}

} // namespace quillfern
