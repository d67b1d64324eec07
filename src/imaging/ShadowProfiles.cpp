#include "imaging/ShadowProfiles.h"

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

// The image line `line` of one direction: a row for top and bottom sides, read in place, or a
// column for left and right sides, read from a transposed strip of 16 columns. Either way the
// samples of a line lie next to each other in memory.
class LineSource {
public:
    LineSource(const GrayBitmap& gray, bool columns, int from, int to)
        : m_gray(gray)
        , m_columns(columns)
        , m_from(from)
        , m_length(to - from)
    {
    }

    // Points at position `m_from` of the line; positions up to `to` (exclusive) may be read.
    const std::uint8_t* line(int line)
    {
        const std::size_t width = std::size_t(m_gray.width);
        if (!m_columns)
            return m_gray.bytes.data() + std::size_t(line) * width + std::size_t(m_from);
        const int strip = line / kStrip;
        if (strip != m_loaded)
            load(strip);
        return m_strip.data() + std::size_t(line - strip * kStrip) * std::size_t(m_length);
    }

    int origin() const { return m_from; }

private:
    static constexpr int kStrip = 16;

    void load(int strip)
    {
        m_loaded = strip;
        const int x0 = strip * kStrip;
        const int columns = std::min(kStrip, m_gray.width - x0);
        const std::size_t width = std::size_t(m_gray.width);
        const std::size_t length = std::size_t(m_length);
        m_strip.resize(std::size_t(kStrip) * length);
        const std::uint8_t* source = m_gray.bytes.data() + std::size_t(m_from) * width + std::size_t(x0);
        int row = 0;
#if defined(__SSE2__)
        if (columns == kStrip) {
            for (; row + 16 <= m_length; row += 16)
                transpose16(source + std::size_t(row) * width, width, m_strip.data() + std::size_t(row), length);
        }
#endif
        for (; row < m_length; ++row) {
            const std::uint8_t* pixel = source + std::size_t(row) * width;
            for (int c = 0; c < columns; ++c)
                m_strip[std::size_t(c) * length + std::size_t(row)] = pixel[c];
        }
    }

#if defined(__SSE2__)
    // Sixteen rows of sixteen bytes become sixteen columns: byte (r, c) of the source goes to
    // position r of output column c.
    static void transpose16(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* out, std::size_t outStride)
    {
        __m128i r[16];
        for (std::size_t i = 0; i < 16; ++i)
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * sourceStride));
        __m128i t[16];
        for (std::size_t i = 0; i < 8; ++i) {
            t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);     // columns 0 … 7, rows 2i and 2i + 1
            t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]); // columns 8 … 15
        }
        __m128i u[16];
        for (std::size_t half = 0; half < 2; ++half) {
            for (std::size_t i = 0; i < 4; ++i) {
                const __m128i a = t[8 * half + 2 * i];
                const __m128i b = t[8 * half + 2 * i + 1];
                u[8 * half + i] = _mm_unpacklo_epi16(a, b);     // four columns, rows 4i … 4i + 3
                u[8 * half + 4 + i] = _mm_unpackhi_epi16(a, b); // the next four columns
            }
        }
        for (std::size_t g = 0; g < 4; ++g) {
            const __m128i v0 = _mm_unpacklo_epi32(u[4 * g], u[4 * g + 1]);     // columns 4g, 4g + 1, rows 0 … 7
            const __m128i v1 = _mm_unpackhi_epi32(u[4 * g], u[4 * g + 1]);     // columns 4g + 2, 4g + 3, rows 0 … 7
            const __m128i v2 = _mm_unpacklo_epi32(u[4 * g + 2], u[4 * g + 3]); // columns 4g, 4g + 1, rows 8 … 15
            const __m128i v3 = _mm_unpackhi_epi32(u[4 * g + 2], u[4 * g + 3]); // columns 4g + 2, 4g + 3, rows 8 … 15
            const __m128i columns[4] { _mm_unpacklo_epi64(v0, v2), _mm_unpackhi_epi64(v0, v2),
                                                   _mm_unpacklo_epi64(v1, v3), _mm_unpackhi_epi64(v1, v3) };
            for (std::size_t c = 0; c < 4; ++c)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (4 * g + c) * outStride), columns[c]);
        }
    }
#endif

    const GrayBitmap& m_gray;
    bool m_columns;
    int m_from;
    int m_length;
    int m_loaded = -1;
    std::vector<std::uint8_t> m_strip;
};

// Running histograms of the samples of one residue class of a line, taken every kSpacing samples
// over the span the queries need, in the line's own small alphabet: the values that occur there,
// numbered in ascending order. A query's histogram is the difference of the two running ones
// nearest to its ends, corrected by the few samples between them and the ends.
class RunningHistograms {
public:
    static constexpr int kSpacing = 32;

    // The samples are p[0], p[step], ... (`count` of them).
    void build(const std::uint8_t* p, int step, int count)
    {
        if (step == 1) {
            m_samples = p;
        } else {
            grow(m_gathered, std::size_t(count));
            for (std::size_t i = 0; i < std::size_t(count); ++i)
                m_gathered[i] = p[i * std::size_t(step)];
            m_samples = m_gathered.data();
        }
        m_count = count;

        // The alphabet. A block's samples are compared with its first: in flat areas most blocks
        // hold one value, and most others one value with a few exceptions.
        const int blocks = count / kSpacing;
        grow(m_others, std::size_t(blocks));
        std::array<bool, 256> present {};
        for (int b = 0; b < blocks; ++b) {
            const std::uint8_t* block = m_samples + std::size_t(b) * kSpacing;
            const std::uint32_t others = othersOf(block);
            m_others[std::size_t(b)] = others;
            present[block[0]] = true;
            for (std::uint32_t bits = others; bits != 0; bits &= bits - 1)
                present[block[std::countr_zero(bits)]] = true;
        }
        for (int i = blocks * kSpacing; i < count; ++i)
            present[m_samples[i]] = true;
        int alphabet = 0;
        m_value.fill(0);
        for (int v = 0; v < 256; ++v) {
            if (present[std::size_t(v)]) {
                m_code[std::size_t(v)] = std::uint8_t(alphabet);
                m_value[std::size_t(alphabet)] = std::int16_t(v);
                ++alphabet;
            }
        }
        // Rows of whole groups of four vectors of eight counts.
        m_width = (std::size_t(alphabet) + kRowUnit - 1) / kRowUnit * kRowUnit;

        grow(m_running, (std::size_t(blocks) + 1) * m_width);
        alignas(16) std::array<std::uint16_t, 256> counts {};
        std::uint16_t* snapshot = m_running.data();
        copyCounts(counts.data(), snapshot);
        for (int b = 0; b < blocks; ++b) {
            const std::uint8_t* block = m_samples + std::size_t(b) * kSpacing;
            const std::uint32_t others = m_others[std::size_t(b)];
            const std::uint8_t first = m_code[block[0]];
            counts[first] = std::uint16_t(counts[first] + kSpacing - std::popcount(others));
            for (std::uint32_t bits = others; bits != 0; bits &= bits - 1)
                ++counts[m_code[block[std::countr_zero(bits)]]];
            snapshot += m_width;
            copyCounts(counts.data(), snapshot);
        }
    }

    // The middle-half mean of the samples from..from + n - 1 (indices of build's samples).
    double entry(int from, int n) const
    {
        const int to = from + n;
        const int last = m_count / kSpacing;
        const int j0 = std::min((from + kSpacing / 2) / kSpacing, last);
        const int j1 = std::min((to + kSpacing / 2) / kSpacing, last);
        // Counts wrap around below zero on the way; the final ones are exact, each at most n.
        alignas(16) std::array<std::uint16_t, 256> counts;
        subtractCounts(m_running.data() + std::size_t(j1) * m_width, m_running.data() + std::size_t(j0) * m_width,
                       counts.data());
        adjust(counts, j0 * kSpacing, from, -1);
        adjust(counts, j1 * kSpacing, to, +1);
        const int low = n / 4;
        const int high = std::max(3 * n / 4, n / 4 + 1);
        return double(middleHalfSum(counts.data(), low, high)) / double(high - low);
    }

private:
    static constexpr std::size_t kRowUnit = 32;

    template <class T>
    static void grow(std::vector<T>& buffer, std::size_t size)
    {
        // Only ever grown: the next line reuses what this one left, without clearing it.
        if (buffer.size() < size)
            buffer.resize(size);
    }

    // One bit for each sample of the block that differs from its first.
    static std::uint32_t othersOf(const std::uint8_t* block)
    {
#if defined(__SSE2__)
        static_assert(kSpacing % 16 == 0 && kSpacing <= 32);
        const __m128i first = _mm_set1_epi8(char(block[0]));
        std::uint32_t same = 0;
        for (int i = 0; i < kSpacing; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
            same |= std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first))) << i;
        }
        return ~same & std::uint32_t((std::uint64_t(1) << kSpacing) - 1);
#else
        std::uint32_t bits = 0;
        for (int i = 1; i < kSpacing; ++i)
            bits |= std::uint32_t(block[i] != block[0]) << i;
        return bits;
#endif
    }

    void copyCounts(const std::uint16_t* from, std::uint16_t* to) const
    {
#if defined(__SSE2__)
        // Spelled out in whole vectors: a loop of them would become a call to memcpy.
        const auto copy4 = [](const std::uint16_t* a, std::uint16_t* b) {
            const __m128i* in = reinterpret_cast<const __m128i*>(a);
            __m128i* out = reinterpret_cast<__m128i*>(b);
            const __m128i x0 = _mm_load_si128(in);
            const __m128i x1 = _mm_load_si128(in + 1);
            const __m128i x2 = _mm_load_si128(in + 2);
            const __m128i x3 = _mm_load_si128(in + 3);
            _mm_storeu_si128(out, x0);
            _mm_storeu_si128(out + 1, x1);
            _mm_storeu_si128(out + 2, x2);
            _mm_storeu_si128(out + 3, x3);
        };
        for (std::size_t c = 0; c < m_width; c += kRowUnit)
            copy4(from + c, to + c);
#else
        std::copy_n(from, m_width, to);
#endif
    }

    void subtractCounts(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* out) const
    {
        for (std::size_t c = 0; c < m_width; c += 8) {
#if defined(__SSE2__)
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + c), _mm_sub_epi16(x, y));
#else
            for (std::size_t i = c; i < c + 8; ++i)
                out[i] = std::uint16_t(a[i] - b[i]);
#endif
        }
    }

    // Moves an end of the counted range from `at` to `wanted`; `sign` is +1 for the far end.
    void adjust(std::array<std::uint16_t, 256>& counts, int at, int wanted, int sign) const
    {
        const std::uint16_t grow = std::uint16_t(sign);
        const std::uint16_t shrink = std::uint16_t(-sign);
        for (int i = at; i < wanted; ++i)
            counts[m_code[m_samples[i]]] = std::uint16_t(counts[m_code[m_samples[i]]] + grow);
        for (int i = wanted; i < at; ++i)
            counts[m_code[m_samples[i]]] = std::uint16_t(counts[m_code[m_samples[i]]] + shrink);
    }

    // The sum of the sorted values at ranks low … high − 1: with C the running count up to and
    // including each code and g(x) = x held between low and high, each code contributes its value
    // times g(C) − g(C before it).
    std::int64_t middleHalfSum(const std::uint16_t* counts, int low, int high) const
    {
#if defined(__SSE2__)
        const __m128i lowV = _mm_set1_epi16(std::int16_t(low));
        const __m128i highV = _mm_set1_epi16(std::int16_t(high));
        __m128i carry = _mm_setzero_si128(); // the running count before this vector, in every lane
        __m128i heldBefore = lowV;           // g of the running count before this vector, in lane 7
        __m128i total = _mm_setzero_si128();
        for (std::size_t c = 0; c < m_width; c += 8) {
            __m128i running = _mm_load_si128(reinterpret_cast<const __m128i*>(counts + c));
            running = _mm_add_epi16(running, _mm_slli_si128(running, 2));
            running = _mm_add_epi16(running, _mm_slli_si128(running, 4));
            running = _mm_add_epi16(running, _mm_slli_si128(running, 8));
            running = _mm_add_epi16(running, carry);
            const __m128i held = _mm_min_epi16(_mm_max_epi16(running, lowV), highV);
            const __m128i previous = _mm_or_si128(_mm_slli_si128(held, 2), _mm_srli_si128(heldBefore, 14));
            const __m128i ranks = _mm_sub_epi16(held, previous);
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_value.data() + c));
            total = _mm_add_epi32(total, _mm_madd_epi16(values, ranks));
            carry = _mm_shufflelo_epi16(_mm_unpackhi_epi64(running, running), 0xff);
            carry = _mm_unpacklo_epi64(carry, carry);
            heldBefore = held;
        }
        alignas(16) std::array<std::int32_t, 4> lanes;
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), total);
        return std::int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
#else
        std::int64_t sum = 0;
        int seen = 0;
        for (std::size_t c = 0; c < m_width && seen < high; ++c) {
            const int inBin = counts[c];
            const int lo = std::max(seen, low);
            const int hi = std::min(seen + inBin, high);
            if (hi > lo)
                sum += std::int64_t(hi - lo) * m_value[c];
            seen += inBin;
        }
        return sum;
#endif
    }

    const std::uint8_t* m_samples = nullptr;
    std::vector<std::uint8_t> m_gathered;
    std::vector<std::uint32_t> m_others; // per block: the samples unlike its first
    int m_count = 0;
    std::size_t m_width = 0;
    std::array<std::uint8_t, 256> m_code {};
    alignas(16) std::array<std::int16_t, 256> m_value {};
    std::vector<std::uint16_t> m_running;
};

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
    LineSource source(gray, columns, from, to);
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
