#pragma once

// The running histograms of the shadow measurement. Not for use outside it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillfern::WindowShadow {

// Running histograms of the samples of one residue class of a line, taken every kSpacing samples
// over the span the queries need, in the line's own small alphabet: the values that occur there,
// numbered in ascending order. A query's histogram is the difference of the two running ones
// nearest to its ends, corrected by the few samples between them and the ends.
class RunningHistograms {
public:
    static constexpr int kSpacing = 32;

    // The samples are p[0], p[step], ... (`count` of them).
    void build(const std::uint8_t* p, int step, int count);

    // The middle-half mean of the samples from..from + n - 1 (indices of build's samples).
    double entry(int from, int n) const;

private:
    static constexpr std::size_t kRowUnit = 32;

    // Buffers are only ever grown: the next line reuses what this one left, without clearing it.
    template <class T>
    static void grow(std::vector<T>& buffer, std::size_t size)
    {
        if (buffer.size() < size)
            buffer.resize(size);
    }

    // One bit for each sample of the block that differs from its first.
    static std::uint32_t othersOf(const std::uint8_t* block);

    void copyCounts(const std::uint16_t* from, std::uint16_t* to) const;

    void subtractCounts(const std::uint16_t* a, const std::uint16_t* b, std::uint16_t* out) const;

    // Moves an end of the counted range from `at` to `wanted`; `sign` is +1 for the far end.
    void adjust(std::array<std::uint16_t, 256>& counts, int at, int wanted, int sign) const;

    // The sum of the sorted values at ranks low … high − 1: with C the running count up to and
    // including each code and g(x) = x held between low and high, each code contributes its value
    // times g(C) − g(C before it).
    std::int64_t middleHalfSum(const std::uint16_t* counts, int low, int high) const;

    const std::uint8_t* m_samples = nullptr;
    std::vector<std::uint8_t> m_gathered;
    std::vector<std::uint32_t> m_others; // per block: the samples unlike its first
    int m_count = 0;
    std::size_t m_width = 0;
    std::array<std::uint8_t, 256> m_code {};
    alignas(16) std::array<std::int16_t, 256> m_value {};
    std::vector<std::uint16_t> m_running;
};

} // namespace quillfern::WindowShadow
