/*
 * Answers, for any window of one line of bytes, the mean of the window's middle half of sorted
 * values, at a cost that does not depend on the window's length. build must run first: it maps the
 * values present to compact codes in increasing order and stores cumulative histograms every
 * kSpacing samples. entry subtracts the two snapshots at the block boundaries nearest the window
 * ends, then adds or removes the few samples between those boundaries and the ends. SSE2 paths and
 * scalar loops give the same counts.
 */
#include "imaging/RunningHistograms.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfern::WindowShadow {

// With step 1, the caller's buffer is used in place. It must hold count samples and stay valid
// while entry is called.
void RunningHistograms::build(const std::uint8_t* p, int step, int count)
{
    if (step == 1) {
        m_samples = p;
    } else {
        // Strided samples are gathered into a contiguous copy. For example, with step 4, sample i
        // is p[4i].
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
        // Bit i is set where sample i differs from the block's first sample, so bit 0 is never
        // set.
        const std::uint32_t others = othersOf(block);
        m_others[std::size_t(b)] = others;
        present[block[0]] = true;
        // bits &= bits - 1 clears the lowest set bit, so each differing sample is visited once.
        for (std::uint32_t bits = others; bits != 0; bits &= bits - 1)
            present[block[std::countr_zero(bits)]] = true;
    }
    for (int i = blocks * kSpacing; i < count; ++i)
        present[m_samples[i]] = true;
    int alphabet = 0;
    m_value.fill(0);
    // Codes follow value order, so counts indexed by code are already sorted by value, which
    // middleHalfSum relies on. Zeroed m_value makes padding codes add nothing.
    for (int v = 0; v < 256; ++v) {
        if (present[std::size_t(v)]) {
            m_code[std::size_t(v)] = std::uint8_t(alphabet);
            m_value[std::size_t(alphabet)] = std::int16_t(v);
            ++alphabet;
        }
    }
    // Rows of whole groups of four vectors of eight counts.
    m_width = (std::size_t(alphabet) + kRowUnit - 1) / kRowUnit * kRowUnit;

    // Snapshot j holds the counts of the first j·kSpacing samples, and snapshot 0 is all zeros.
    // That is why there is one row more than there are blocks.
    grow(m_running, (std::size_t(blocks) + 1) * m_width);
    alignas(16) std::array<std::uint16_t, 256> counts {};
    std::uint16_t* snapshot = m_running.data();
    copyCounts(counts.data(), snapshot);
    for (int b = 0; b < blocks; ++b) {
        const std::uint8_t* block = m_samples + std::size_t(b) * kSpacing;
        const std::uint32_t others = m_others[std::size_t(b)];
        const std::uint8_t first = m_code[block[0]];
        // The block's first value is counted kSpacing minus the number of differing samples. For
        // example, three differing samples add kSpacing − 3.
        counts[first] = std::uint16_t(counts[first] + kSpacing - std::popcount(others));
        for (std::uint32_t bits = others; bits != 0; bits &= bits - 1)
            ++counts[m_code[block[std::countr_zero(bits)]]];
        snapshot += m_width;
        copyCounts(counts.data(), snapshot);
    }
}

double RunningHistograms::entry(int from, int n) const
{
    const int to = from + n;
    const int last = m_count / kSpacing;
    // j0 and j1 are the boundaries nearest each end, rounding halves up. For example, with a
    // spacing of 16, from 25 and to 70 give boundaries 32 and 64. adjust then adds samples 25 to
    // 31 and 64 to 69.
    const int j0 = std::min((from + kSpacing / 2) / kSpacing, last);
    const int j1 = std::min((to + kSpacing / 2) / kSpacing, last);
    // Counts wrap around below zero on the way; the final ones are exact, each at most n.
    alignas(16) std::array<std::uint16_t, 256> counts;
    subtractCounts(m_running.data() + std::size_t(j1) * m_width, m_running.data() + std::size_t(j0) * m_width,
                   counts.data());
    adjust(counts, j0 * kSpacing, from, -1);
    adjust(counts, j1 * kSpacing, to, +1);
    // For example, n = 10 gives ranks 2 to 6. The max keeps high above low, so n = 1 still
    // averages one value, and the divisor is never zero.
    const int low = n / 4;
    const int high = std::max(3 * n / 4, n / 4 + 1);
    // For example, counts 3, 4, 3 of values 10, 20, 30 with n = 10: rank 2 gives 10, and ranks 3
    // to 6 give 80, so the result is 90 / 5 = 18.
    return double(middleHalfSum(counts.data(), low, high)) / double(high - low);
}

std::uint32_t RunningHistograms::othersOf(const std::uint8_t* block)
{
#if defined(__SSE2__)
    // Whole 16-byte loads must cover the block, and a 32-bit mask must hold one bit per sample.
    static_assert(kSpacing % 16 == 0 && kSpacing <= 32);
    const __m128i first = _mm_set1_epi8(char(block[0]));
    std::uint32_t same = 0;
    for (int i = 0; i < kSpacing; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        // movemask sets one bit for each equal byte, and the shift places those bits at the bytes'
        // offsets in the block.
        same |= std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, first))) << i;
    }
    // Inverting turns equal into differing, and the mask keeps only kSpacing bits. The 64-bit
    // shift stays defined when kSpacing is 32.
    return ~same & std::uint32_t((std::uint64_t(1) << kSpacing) - 1);
#else
    std::uint32_t bits = 0;
    for (int i = 1; i < kSpacing; ++i)
        bits |= std::uint32_t(block[i] != block[0]) << i;
    return bits;
#endif
}

void RunningHistograms::copyCounts(const std::uint16_t* from, std::uint16_t* to) const
{
#if defined(__SSE2__)
    // Spelled out in whole vectors: a loop of them would become a call to memcpy.
    const auto copy4 = [](const std::uint16_t* a, std::uint16_t* b) {
        const __m128i* in = reinterpret_cast<const __m128i*>(a);
        __m128i* out = reinterpret_cast<__m128i*>(b);
        // The loads are aligned, so `from` must be 16-byte aligned, as build's counts array is.
        // The stores are unaligned.
        const __m128i x0 = _mm_load_si128(in);
        const __m128i x1 = _mm_load_si128(in + 1);
        const __m128i x2 = _mm_load_si128(in + 2);
        const __m128i x3 = _mm_load_si128(in + 3);
        _mm_storeu_si128(out, x0);
        _mm_storeu_si128(out + 1, x1);
        _mm_storeu_si128(out + 2, x2);
        _mm_storeu_si128(out + 3, x3);
    };
    // Each step copies one row unit of four vectors of eight counts. m_width is a multiple of the
    // unit, so no tail is left.
    for (std::size_t c = 0; c < m_width; c += kRowUnit)
        copy4(from + c, to + c);
#else
    std::copy_n(from, m_width, to);
#endif
}

void RunningHistograms::subtractCounts(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* out) const
{
    for (std::size_t c = 0; c < m_width; c += 8) {
#if defined(__SSE2__)
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
        // The 16-bit subtraction wraps modulo 65536. The aligned store needs `out` 16-byte
        // aligned, as entry's counts are.
        _mm_store_si128(reinterpret_cast<__m128i*>(out + c), _mm_sub_epi16(x, y));
#else
        for (std::size_t i = c; i < c + 8; ++i)
            out[i] = std::uint16_t(a[i] - b[i]);
#endif
    }
}

void RunningHistograms::adjust(std::array<std::uint16_t, 256>& counts, int at, int wanted, int sign) const
{
    // As 16-bit values, −1 becomes 65535, so adding `shrink` or `grow` subtracts by wrapping.
    const std::uint16_t grow = std::uint16_t(sign);
    const std::uint16_t shrink = std::uint16_t(-sign);
    // Only one loop runs: the first when the boundary lies before the wanted end, the second when
    // it lies after.
    for (int i = at; i < wanted; ++i)
        counts[m_code[m_samples[i]]] = std::uint16_t(counts[m_code[m_samples[i]]] + grow);
    for (int i = wanted; i < at; ++i)
        counts[m_code[m_samples[i]]] = std::uint16_t(counts[m_code[m_samples[i]]] + shrink);
}

std::int64_t RunningHistograms::middleHalfSum(const std::uint16_t* counts, int low, int high) const
{
#if defined(__SSE2__)
    const __m128i lowV = _mm_set1_epi16(std::int16_t(low));
    const __m128i highV = _mm_set1_epi16(std::int16_t(high));
    __m128i carry = _mm_setzero_si128(); // the running count before this vector, in every lane
    __m128i heldBefore = lowV;           // g of the running count before this vector, in lane 7
    __m128i total = _mm_setzero_si128();
    for (std::size_t c = 0; c < m_width; c += 8) {
        __m128i running = _mm_load_si128(reinterpret_cast<const __m128i*>(counts + c));
        // Three shift-and-add steps turn the eight counts into running sums within the vector.
        // Adding carry then makes them running totals from code 0.
        running = _mm_add_epi16(running, _mm_slli_si128(running, 2));
        running = _mm_add_epi16(running, _mm_slli_si128(running, 4));
        running = _mm_add_epi16(running, _mm_slli_si128(running, 8));
        running = _mm_add_epi16(running, carry);
        // Clamping each running total to [low, high] and subtracting the previous clamped total
        // gives how many of a bin's samples fall in the wanted ranks.
        const __m128i held = _mm_min_epi16(_mm_max_epi16(running, lowV), highV);
        // The held values move up one lane, and lane 0 takes the previous vector's lane 7. The
        // first vector takes low from heldBefore, so its first bin counts from low.
        const __m128i previous = _mm_or_si128(_mm_slli_si128(held, 2), _mm_srli_si128(heldBefore, 14));
        const __m128i ranks = _mm_sub_epi16(held, previous);
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_value.data() + c));
        // madd multiplies values by ranks and adds adjacent pairs into 32-bit lanes.
        total = _mm_add_epi32(total, _mm_madd_epi16(values, ranks));
        // The last lane of running, the total so far, is broadcast to all eight lanes for the next
        // vector.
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
    // Stops once the running count reaches high, since later bins add nothing.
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

} // namespace quillfern::WindowShadow
