#include "imaging/ShadowProfiles.h"

#include "imaging/ImageLines.h"
#include "imaging/RunningHistograms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfern::WindowShadow {

using WindowDetector::GrayBitmap;

namespace {

using Histogram = std::array<std::uint16_t, 256>;

bool isVertical(Side side) { return side == Side::left || side == Side::right; }

// Mean of the middle half of the sorted values, from their histogram: entries n / 4 up to but not
// including max(3n / 4, n / 4 + 1). Only the occupied bins are visited.
double middleHalfMean(const Histogram& histogram, int n)
{
    const int from = n / 4;
    const int to = std::max(3 * n / 4, n / 4 + 1);
    std::int64_t sum = 0;
    int seen = 0; // values before the current bin
    for (int chunk = 0; chunk < 4 && seen < to; ++chunk) {
        std::uint64_t occupied = 0;
        const std::uint16_t* bins = histogram.data() + chunk * 64;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (int i = 0; i < 64; i += 16) {
            const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + i)), zero);
            const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + i + 8)), zero);
            const std::uint64_t empty = std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b))) & 0xffffu;
            occupied |= (~empty & 0xffffu) << i;
        }
#else
        for (int i = 0; i < 64; ++i)
            occupied |= std::uint64_t(bins[i] != 0) << i;
#endif
        while (occupied != 0 && seen < to) {
            const int i = std::countr_zero(occupied);
            occupied &= occupied - 1;
            const int inBin = bins[i];
            const int lo = std::max(seen, from);
            const int hi = std::min(seen + inBin, to);
            if (hi > lo)
                sum += std::int64_t(hi - lo) * (chunk * 64 + i);
            seen += inBin;
        }
    }
    return double(sum) / double(to - from);
}

// The middle-half mean of `n` values p[0], p[step], p[2 step], ... counted one by one. Four
// histograms take turns, so that runs of equal values do not wait on one counter.
double countedEntry(const std::uint8_t* p, int step, int n)
{
    alignas(16) std::array<Histogram, 4> parts;
    std::memset(parts.data(), 0, sizeof parts);
    const std::size_t stride = std::size_t(step);
    int o = 0;
    for (; o + 4 <= n; o += 4) {
        ++parts[0][p[0]];
        ++parts[1][p[stride]];
        ++parts[2][p[2 * stride]];
        ++parts[3][p[3 * stride]];
        p += 4 * stride;
    }
    for (; o < n; ++o, p += stride)
        ++parts[0][*p];
    for (std::size_t v = 0; v < 256; ++v)
        parts[0][v] = std::uint16_t(parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v]);
    return middleHalfMean(parts[0], n);
}

// One side's share of a sweep over the image lines of one direction.
struct Item {
    int first = 0; // the image lines the request reads, ascending, both included
    int last = 0;
    int step = 1;
    int residue = 0; // position of the first sample modulo the step
    int start = 0;   // index of the first sample among the positions of its residue
    int lines = 0;
    int edge = 0;           // the first line outside the side, or the side's own line
    bool outwardDown = false; // entry k lies on line edge + k (right, bottom), else edge - 1 - k
    double* entries = nullptr;

    int entryIndex(int line) const { return outwardDown ? line - edge : edge - 1 - line; }
    auto key() const { return std::tie(step, residue, start, lines); }
};

Item itemOf(const ProfileRequest& request)
{
    const QRect& f = request.frame;
    const int from = int(request.entries->size());
    const int to = request.depth;
    Item item;
    switch (request.side) {
    case Side::left:
        item.edge = f.x();
        break;
    case Side::top:
        item.edge = f.y();
        break;
    case Side::right:
        item.edge = f.x() + f.width();
        item.outwardDown = true;
        break;
    case Side::bottom:
        item.edge = f.y() + f.height();
        item.outwardDown = true;
        break;
    }
    if (item.outwardDown) {
        item.first = item.edge + from;
        item.last = item.edge + to - 1;
    } else {
        item.first = item.edge - to;
        item.last = item.edge - 1 - from;
    }
    const Sampling& s = request.sampling;
    item.step = s.step;
    item.residue = s.start % s.step;
    item.start = s.start / s.step;
    item.lines = s.lines;
    return item;
}

// Answers, on one image line, the requests of one residue class, sorted by key; requests with
// equal samples share one answer.
void answerClass(std::span<const Item* const> items, const std::uint8_t* line, int origin, int lineIndex,
                 RunningHistograms& running)
{
    const Item& head = *items.front();
    const int step = head.step;
    const int residue = head.residue;
    int spanFrom = head.start;
    int spanTo = head.start;
    std::int64_t counted = 0; // samples counted one by one
    int distinct = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = *items[i];
        spanTo = std::max(spanTo, it.start + it.lines);
        if (i == 0 || it.key() != items[i - 1]->key()) {
            counted += it.lines;
            ++distinct;
        }
    }
    const int span = spanTo - spanFrom;
    // Rough costs in machine cycles: counting one by one pays per sample and for clearing its
    // histograms; running histograms pay per sample of the span, per snapshot and per query.
    const std::int64_t oneByOne = counted * 3 / 2 + std::int64_t(distinct) * 260;
    const std::int64_t runningBase = std::int64_t(span) * 4 + std::int64_t(distinct) * 60;
    const bool useRunning = runningBase < oneByOne;

    // Position of sample index i of this class: residue + i * step.
    const std::uint8_t* samples = line + (residue + spanFrom * step - origin);
    if (useRunning)
        running.build(samples, step, span);
    double value = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = *items[i];
        if (i == 0 || it.key() != items[i - 1]->key()) {
            value = useRunning ? running.entry(it.start - spanFrom, it.lines)
                               : countedEntry(samples + std::size_t(it.start - spanFrom) * std::size_t(step), step, it.lines);
        }
        it.entries[it.entryIndex(lineIndex)] = value;
    }
}

// Visits the image lines of one direction in order, keeping the requests that read each line.
void sweep(const GrayBitmap& gray, bool columns, std::vector<Item>& items)
{
    if (items.empty())
        return;
    int from = std::numeric_limits<int>::max();
    int to = 0;
    for (const Item& it : items) {
        const int first = it.residue + it.start * it.step;
        from = std::min(from, first);
        to = std::max(to, first + (it.lines - 1) * it.step + 1);
    }
    ImageLines source(gray, columns, from, to);
    RunningHistograms running;

    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
    const auto byKey = [](const Item* a, const Item* b) {
        return std::tuple(a->key(), a) < std::tuple(b->key(), b);
    };
    std::vector<const Item*> active;
    std::size_t next = 0;
    int line = items.front().first;
    while (next < items.size() || !active.empty()) {
        if (active.empty())
            line = std::max(line, items[next].first);
        for (; next < items.size() && items[next].first <= line; ++next)
            active.insert(std::upper_bound(active.begin(), active.end(), &items[next], byKey), &items[next]);
        std::erase_if(active, [line](const Item* it) { return it->last < line; });
        if (active.empty())
            continue;
        const std::uint8_t* data = source.line(line);
        for (std::size_t i = 0; i < active.size();) {
            std::size_t j = i + 1;
            while (j < active.size() && active[j]->step == active[i]->step && active[j]->residue == active[i]->residue)
                ++j;
            answerClass(std::span(active).subspan(i, j - i), data, source.origin(), line, running);
            i = j;
        }
        ++line;
    }
}

} // namespace

std::optional<Sampling> Sampling::of(Side side, const QRect& f)
{
    const bool vertical = isVertical(side);
    const int length = vertical ? f.height() : f.width();
    const int origin = vertical ? f.y() : f.x();
    Sampling s;
    s.start = origin + int(double(length) * 0.08);
    s.count = int(double(length) * 0.84);
    if (s.count < 24)
        return std::nullopt;
    s.step = std::max(s.count, 512) / 512;
    s.lines = (s.count + s.step - 1) / s.step;
    return s;
}

bool profileFits(Side side, const QRect& f, const Sampling& s, int depth, int width, int height)
{
    if (depth <= 0)
        return true;
    const bool vertical = isVertical(side);
    const int along = vertical ? height : width;
    const int across = vertical ? width : height;
    const int lastLine = s.start + (s.lines - 1) * s.step;
    if (s.start < 0 || lastLine >= along)
        return false;
    int nearest = 0;
    int farthest = 0;
    switch (side) {
    case Side::left:
        nearest = f.x() - 1;
        farthest = f.x() - depth;
        break;
    case Side::top:
        nearest = f.y() - 1;
        farthest = f.y() - depth;
        break;
    case Side::right:
        nearest = f.x() + f.width();
        farthest = nearest + depth - 1;
        break;
    case Side::bottom:
        nearest = f.y() + f.height();
        farthest = nearest + depth - 1;
        break;
    }
    return nearest >= 0 && nearest < across && farthest >= 0 && farthest < across;
}

void extendProfiles(const GrayBitmap& gray, const std::vector<ProfileRequest>& requests)
{
    std::array<std::vector<Item>, 2> byDirection; // columns, rows
    for (const ProfileRequest& request : requests) {
        if (request.depth <= int(request.entries->size()))
            continue;
        Item item = itemOf(request);
        request.entries->resize(std::size_t(request.depth));
        item.entries = request.entries->data();
        byDirection[isVertical(request.side) ? 0 : 1].push_back(item);
    }
    sweep(gray, true, byDirection[0]);
    sweep(gray, false, byDirection[1]);
}

} // namespace quillfern::WindowShadow
