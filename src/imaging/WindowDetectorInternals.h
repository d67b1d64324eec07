#pragma once

// Building blocks of the window detector shared by its public steps and its fast entry point.
// Not for use outside the detector.

#include "imaging/WindowDetector.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillfern::WindowDetector::internal {

inline bool sameRect(const QRectF& a, const QRectF& b)
{
    // Exact, unlike QRectF's own comparison, which tolerates rounding noise.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// A rectangle with whole-number edges: columns x1 … x2, rows y1 … y2 (x2 = x + w).
struct IntRect {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    static IntRect of(const QRectF& r)
    {
        const int x = int(std::lround(r.x()));
        const int y = int(std::lround(r.y()));
        return { x, y, x + int(std::lround(r.width())), y + int(std::lround(r.height())) };
    }
    QRectF toRectF() const { return QRectF(x1, y1, x2 - x1, y2 - y1); }
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    std::int64_t area() const { return std::int64_t(width()) * std::int64_t(height()); }
    // Shared borders count as contained.
    bool contains(const IntRect& o) const { return x1 <= o.x1 && o.x2 <= x2 && y1 <= o.y1 && o.y2 <= y2; }
    bool overlaps(const IntRect& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
    IntRect grown(int by) const { return { x1 - by, y1 - by, x2 + by, y2 + by }; }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Intersection over union above 0.45 (exactly 0.45 is not large). On whole numbers: I / U > 0.45
// exactly when 20 I > 9 U; a quotient of areas of an image never rounds across the bound.
inline bool largeOverlap(const IntRect& k, const IntRect& c)
{
    const int ix1 = std::max(k.x1, c.x1);
    const int iy1 = std::max(k.y1, c.y1);
    const int ix2 = std::min(k.x2, c.x2);
    const int iy2 = std::min(k.y2, c.y2);
    if (ix2 <= ix1 || iy2 <= iy1)
        return false;
    const std::int64_t intersection = std::int64_t(ix2 - ix1) * std::int64_t(iy2 - iy1);
    const std::int64_t unionArea = k.area() + c.area() - intersection;
    return unionArea > 0 && 20 * intersection > 9 * unionArea;
}

inline std::array<double, 4> supportsOf(const std::array<int, 4>& supported, int w, int h)
{
    return { double(supported[0]) / double(h), double(supported[1]) / double(h), double(supported[2]) / double(w),
             double(supported[3]) / double(w) };
}

inline double meanOf(const std::array<double, 4>& s) { return (s[0] + s[1] + s[2] + s[3]) / 4.0; }

inline double smallestOf(const std::array<double, 4>& s) { return std::min(std::min(s[0], s[1]), std::min(s[2], s[3])); }

// The hit runs of one line's support prefix that are 16 or more long; a window of the line sees each
// run clipped to it, and a clipped run counts only while it is still 16 or more long.
struct LineRuns {
    std::vector<std::pair<int, int>> runs; // [start, end)

    static LineRuns of(const std::vector<int>& prefix)
    {
        LineRuns out;
        const int n = int(prefix.size()) - 1;
        int r = 0;
        while (r < n) {
            if (prefix[std::size_t(r) + 1] > prefix[std::size_t(r)]) {
                int end = r + 1;
                while (end < n && prefix[std::size_t(end) + 1] > prefix[std::size_t(end)])
                    ++end;
                if (end - r >= 16)
                    out.runs.emplace_back(r, end);
                r = end;
            } else {
                ++r;
            }
        }
        return out;
    }

    std::int64_t visible(int from, int to) const
    {
        auto it = std::lower_bound(runs.begin(), runs.end(), from,
                                   [](const std::pair<int, int>& run, int value) { return run.second <= value; });
        std::int64_t sum = 0;
        for (; it != runs.end() && it->first < to; ++it) {
            const int s = std::max(it->first, from);
            const int e = std::min(it->second, to);
            if (e - s >= 16)
                sum += e - s;
        }
        return sum;
    }
};

template <class VerticalRuns, class HorizontalRuns>
std::optional<double> edgeVisibilityOf(const IntRect& a, const IntRect& b, int width, int height,
                                       VerticalRuns&& verticalRunsAt, HorizontalRuns&& horizontalRunsAt)
{
    const IntRect inner { b.x1 + 8, b.y1 + 8, b.x2 - 8, b.y2 - 8 };
    if (inner.width() <= 0 || inner.height() <= 0)
        return std::nullopt;
    std::int64_t visible = 0;
    std::int64_t total = 0;
    for (const int x : { a.x1, a.x2 }) {
        if (!(inner.x1 < x && x < inner.x2) || x < 1 || x >= width - 1)
            continue;
        const int from = std::max(a.y1, inner.y1);
        const int to = std::min(a.y2, inner.y2);
        if (from >= to)
            continue;
        const auto& runs = verticalRunsAt(x);
        visible += runs.visible(from, to);
        total += to - from;
    }
    for (const int y : { a.y1, a.y2 }) {
        if (!(inner.y1 < y && y < inner.y2) || y < 1 || y >= height - 1)
            continue;
        const int from = std::max(a.x1, inner.x1);
        const int to = std::min(a.x2, inner.x2);
        if (from >= to)
            continue;
        const auto& runs = horizontalRunsAt(y);
        visible += runs.visible(from, to);
        total += to - from;
    }
    if (total < 24)
        return std::nullopt;
    return double(visible) / double(total);
}

// A candidate as indices into the line positions, with its mean support.
struct CompactCandidate {
    double mean = 0;
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    std::uint8_t top = 0;
    std::uint8_t bottom = 0;
};

// The lines of one round, their support prefixes and the runs of hits along them.
class LineSet {
public:
    std::vector<int> x;
    std::vector<int> y;
    std::vector<std::vector<int>> verticalPrefixes;
    std::vector<std::vector<int>> horizontalPrefixes;
    std::vector<LineRuns> verticalRuns;
    std::vector<LineRuns> horizontalRuns;

    static LineSet make(int width, int height, const EdgeMaps& maps)
    {
        LineSet set;
        set.x = linePositions(maps.columnCounts, height, width);
        set.y = linePositions(maps.rowCounts, width, height);
        for (int position : set.x) {
            set.verticalPrefixes.push_back(verticalSupportPrefix(position, maps.verticalEdges, width, height));
            set.verticalRuns.push_back(LineRuns::of(set.verticalPrefixes.back()));
        }
        for (int position : set.y) {
            set.horizontalPrefixes.push_back(horizontalSupportPrefix(position, maps.horizontalEdges, width, height));
            set.horizontalRuns.push_back(LineRuns::of(set.horizontalPrefixes.back()));
        }
        return set;
    }

    IntRect rect(const CompactCandidate& c) const
    {
        return { x[c.left], y[c.top], x[c.right], y[c.bottom] };
    }

    std::array<int, 4> supported(std::size_t a, std::size_t b, std::size_t c, std::size_t d) const
    {
        const int x1 = x[a];
        const int x2 = x[b];
        const int y1 = y[c];
        const int y2 = y[d];
        return { verticalPrefixes[a][std::size_t(y2)] - verticalPrefixes[a][std::size_t(y1)],
                 verticalPrefixes[b][std::size_t(y2)] - verticalPrefixes[b][std::size_t(y1)],
                 horizontalPrefixes[c][std::size_t(x2)] - horizontalPrefixes[c][std::size_t(x1)],
                 horizontalPrefixes[d][std::size_t(x2)] - horizontalPrefixes[d][std::size_t(x1)] };
    }

    std::array<double, 4> supports(const CompactCandidate& c) const
    {
        const IntRect r = rect(c);
        return supportsOf(supported(c.left, c.right, c.top, c.bottom), r.width(), r.height());
    }

    double smallestSupport(const CompactCandidate& c) const { return smallestOf(supports(c)); }

    // Column spans and row spans numbered by their pair of line indices.
    std::pair<int, int> intervalIds(const CompactCandidate& c) const
    {
        return { int(c.left) * int(x.size()) + int(c.right), int(c.top) * int(y.size()) + int(c.bottom) };
    }
    std::vector<std::pair<int, int>> xIntervals() const { return spans(x); }
    std::vector<std::pair<int, int>> yIntervals() const { return spans(y); }

    const LineRuns& verticalRunsAt(int position) const { return runsAt(x, verticalRuns, position); }
    const LineRuns& horizontalRunsAt(int position) const { return runsAt(y, horizontalRuns, position); }

private:
    static std::vector<std::pair<int, int>> spans(const std::vector<int>& positions)
    {
        const std::size_t n = positions.size();
        std::vector<std::pair<int, int>> out(n * n, { 0, 0 });
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b)
                out[a * n + b] = { positions[a], positions[b] };
        return out;
    }

    static const LineRuns& runsAt(const std::vector<int>& positions, const std::vector<LineRuns>& runs, int position)
    {
        const auto it = std::lower_bound(positions.begin(), positions.end(), position);
        static const LineRuns none;
        if (it == positions.end() || *it != position)
            return none; // frames of this round always lie on its lines
        return runs[std::size_t(it - positions.begin())];
    }
};

// The smallest candidate, in pixels, for an image of that width or height.
inline int minimumCandidateWidth(int width) { return width < 1440 ? 120 : width / 12; }
inline int minimumCandidateHeight(int height) { return height < 1200 ? 100 : height / 12; }

// Calls found(a, b, c, d, supported) for each accepted pair of line pairs, in the order of the
// search: left line, then right line, then top line, then bottom line, each ascending.
//
// The tests are made on whole numbers: a support s / n is at least 0.75 exactly when 4s ≥ 3n, at
// least 0.35 (as a double) exactly when 20s ≥ 7n, and the aspect w / h lies strictly between 0.2
// and 6 exactly when h < 5w and w < 6h (no quotient of numbers this small rounds across those
// bounds). For each pair of vertical lines, the support of every horizontal line between them
// and the prefix entries of the two vertical lines at every horizontal line are gathered first,
// so the innermost loop reads only small arrays.
template <class Found>
void forEachCandidate(const LineSet& lines, int width, int height, Found&& found)
{
    const std::size_t nx = lines.x.size();
    const std::size_t ny = lines.y.size();
    if (nx < 2 || ny < 2)
        return;
    const int minimumWidth = minimumCandidateWidth(width);
    const int minimumHeight = minimumCandidateHeight(height);
    std::vector<int> across(ny);   // supported columns of each horizontal line between the two vertical lines
    std::vector<int> leftAt(ny);   // prefix of the left vertical line at each horizontal line
    std::vector<int> rightAt(ny);
    for (std::size_t a = 0; a < nx; ++a) {
        const std::vector<int>& left = lines.verticalPrefixes[a];
        for (std::size_t c = 0; c < ny; ++c)
            leftAt[c] = left[std::size_t(lines.y[c])];
        for (std::size_t b = a + 1; b < nx; ++b) {
            const int x1 = lines.x[a];
            const int x2 = lines.x[b];
            const int w = x2 - x1;
            if (w < minimumWidth)
                continue;
            const std::vector<int>& right = lines.verticalPrefixes[b];
            for (std::size_t c = 0; c < ny; ++c) {
                const std::vector<int>& horizontal = lines.horizontalPrefixes[c];
                across[c] = horizontal[std::size_t(x2)] - horizontal[std::size_t(x1)];
                rightAt[c] = right[std::size_t(lines.y[c])];
            }
            for (std::size_t c = 0; c < ny; ++c) {
                const int top = across[c];
                if (20 * std::int64_t(top) < 7 * std::int64_t(w))
                    continue; // the top side alone is below 0.35
                for (std::size_t d = c + 1; d < ny; ++d) {
                    const int h = lines.y[d] - lines.y[c];
                    if (h < minimumHeight || !(std::int64_t(h) < 5 * std::int64_t(w) && std::int64_t(w) < 6 * std::int64_t(h)))
                        continue;
                    const std::array<int, 4> supported { leftAt[d] - leftAt[c], rightAt[d] - rightAt[c], top, across[d] };
                    const std::array<int, 4> lengths { h, h, w, w };
                    int strong = 0;
                    bool weak = false;
                    for (std::size_t k = 0; k < 4; ++k) {
                        const std::int64_t s = supported[k];
                        const std::int64_t n = lengths[k];
                        strong += 4 * s >= 3 * n ? 1 : 0;
                        weak = weak || 20 * s < 7 * n;
                    }
                    if (strong >= 3 && !weak)
                        found(int(a), int(b), int(c), int(d), supported);
                }
            }
        }
    }
}

inline std::vector<CompactCandidate> compactCandidates(const LineSet& lines, int width, int height)
{
    // Room for every pair of line pairs that is large enough: a grid yields a million candidates
    // or more, and growing the list step by step would copy them over and over. Pages never
    // written are never touched.
    const auto widePairs = [](const std::vector<int>& positions, int minimum) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < positions.size(); ++i)
            for (std::size_t j = i + 1; j < positions.size(); ++j)
                count += positions[j] - positions[i] >= minimum ? 1 : 0;
        return count;
    };
    std::vector<CompactCandidate> out;
    out.reserve(widePairs(lines.x, minimumCandidateWidth(width)) * widePairs(lines.y, minimumCandidateHeight(height)));
    forEachCandidate(lines, width, height, [&](int a, int b, int c, int d, const std::array<int, 4>& supported) {
        const int w = lines.x[std::size_t(b)] - lines.x[std::size_t(a)];
        const int h = lines.y[std::size_t(d)] - lines.y[std::size_t(c)];
        out.push_back({ meanOf(supportsOf(supported, w, h)), std::uint8_t(a), std::uint8_t(b), std::uint8_t(c),
                        std::uint8_t(d) });
    });
    return out;
}

// Which kept frames could overlap a frame by more than 0.45 of their union. A large overlap needs
// the column spans to share more than 0.45 of the wider span (likewise the row spans); the index
// keeps, per span, a bit set of the kept positions whose span passes a looser form of that test,
// so a query visits only those positions, lowest first.
class OverlapIndex {
public:
    OverlapIndex(std::vector<std::pair<int, int>> xSpans, std::vector<std::pair<int, int>> ySpans)
        : m_axes { Axis { std::move(xSpans), {}, {} }, Axis { std::move(ySpans), {}, {} } }
    {
        for (Axis& axis : m_axes) {
            axis.bits.resize(axis.spans.size());
            axis.partners.resize(axis.spans.size());
        }
    }

    void set(std::size_t position, int xid, int yid, bool on)
    {
        mark(m_axes[0], xid, position, on);
        mark(m_axes[1], yid, position, on);
    }

    template <class Test>
    std::optional<std::size_t> firstMatch(int xid, int yid, Test&& test) const
    {
        const std::vector<std::uint64_t>& xs = m_axes[0].bits[std::size_t(xid)];
        const std::vector<std::uint64_t>& ys = m_axes[1].bits[std::size_t(yid)];
        const std::size_t words = std::min(xs.size(), ys.size());
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t both = xs[w] & ys[w];
            while (both != 0) {
                const std::size_t position = w * 64 + std::size_t(std::countr_zero(both));
                if (test(position))
                    return position;
                both &= both - 1;
            }
        }
        return std::nullopt;
    }

private:
    struct Axis {
        std::vector<std::pair<int, int>> spans;
        std::vector<std::vector<std::uint64_t>> bits;
        std::vector<std::optional<std::vector<int>>> partners;
    };

    static bool mayOverlapLargely(const std::pair<int, int>& a, const std::pair<int, int>& b)
    {
        const std::int64_t shared = std::int64_t(std::min(a.second, b.second)) - std::max(a.first, b.first);
        const std::int64_t wider = std::max(std::int64_t(a.second) - a.first, std::int64_t(b.second) - b.first);
        return shared > 0 && shared * 100 >= wider * 44;
    }

    static void mark(Axis& axis, int id, std::size_t position, bool on)
    {
        std::optional<std::vector<int>>& partners = axis.partners[std::size_t(id)];
        if (!partners) {
            partners.emplace();
            const std::pair<int, int>& span = axis.spans[std::size_t(id)];
            for (std::size_t other = 0; other < axis.spans.size(); ++other) {
                const std::pair<int, int>& o = axis.spans[other];
                if (o.second > o.first && mayOverlapLargely(span, o))
                    partners->push_back(int(other));
            }
        }
        const std::size_t word = position / 64;
        const std::uint64_t bit = std::uint64_t(1) << (position % 64);
        for (int other : *partners) {
            std::vector<std::uint64_t>& bits = axis.bits[std::size_t(other)];
            if (bits.size() <= word)
                bits.resize(word + 1, 0);
            if (on)
                bits[word] |= bit;
            else
                bits[word] &= ~bit;
        }
    }

    std::array<Axis, 2> m_axes;
};

// Suppression of near-duplicates over candidates 0 … n − 1 in score order; returns the indices of
// the kept candidates in kept order.
template <class RectOf, class StrongOuter, class IdsOf>
std::vector<std::size_t> suppress(std::size_t n, RectOf&& rectOf, StrongOuter&& isStrongOuter, IdsOf&& idsOf,
                                  std::vector<std::pair<int, int>> xSpans, std::vector<std::pair<int, int>> ySpans)
{
    OverlapIndex index(std::move(xSpans), std::move(ySpans));
    std::vector<std::size_t> kept;
    std::vector<IntRect> keptRects;
    for (std::size_t i = 0; i < n; ++i) {
        const IntRect r = rectOf(i);
        const auto [xid, yid] = idsOf(i);
        const std::optional<std::size_t> hit
            = index.firstMatch(xid, yid, [&](std::size_t position) { return largeOverlap(keptRects[position], r); });
        if (!hit) {
            index.set(kept.size(), xid, yid, true);
            kept.push_back(i);
            keptRects.push_back(r);
        } else if (r.contains(keptRects[*hit]) && isStrongOuter(i)) {
            const auto [oldX, oldY] = idsOf(kept[*hit]);
            index.set(*hit, oldX, oldY, false);
            index.set(*hit, xid, yid, true);
            kept[*hit] = i;
            keptRects[*hit] = r;
        }
    }
    return kept;
}

// Whether some frame of `frames` other than `f` itself, grown by 4 pixels, contains `f`.
inline bool enclosedBy(const IntRect& f, const std::vector<IntRect>& frames)
{
    return std::any_of(frames.begin(), frames.end(), [&](const IntRect& o) { return o != f && o.grown(4).contains(f); });
}

// Whether each frame lies partly under another: their borders inside each other differ in
// visibility by 0.25 or more in the other's favour. The runs of each frame's four borders are
// looked up once: a grid of frames compares a million pairs.
inline std::vector<bool> coveredFlags(const std::vector<IntRect>& frames, int width, int height, const LineSet& lines)
{
    struct BorderRuns {
        const LineRuns* left;
        const LineRuns* right;
        const LineRuns* top;
        const LineRuns* bottom;
    };
    std::vector<BorderRuns> borders;
    borders.reserve(frames.size());
    for (const IntRect& f : frames)
        borders.push_back({ &lines.verticalRunsAt(f.x1), &lines.verticalRunsAt(f.x2), &lines.horizontalRunsAt(f.y1),
                            &lines.horizontalRunsAt(f.y2) });
    // How much of frame i's border that runs inside frame j is visible.
    const auto visibility = [&](std::size_t i, std::size_t j) {
        const IntRect& a = frames[i];
        const BorderRuns& runs = borders[i];
        return edgeVisibilityOf(
            a, frames[j], width, height, [&](int x) -> const LineRuns& { return x == a.x1 ? *runs.left : *runs.right; },
            [&](int y) -> const LineRuns& { return y == a.y1 ? *runs.top : *runs.bottom; });
    };
    std::vector<bool> covered(frames.size(), false);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const IntRect& f = frames[k];
        for (std::size_t j = 0; j < frames.size(); ++j) {
            const IntRect& o = frames[j];
            if (o == f || !o.overlaps(f) || f.contains(o) || o.contains(f))
                continue;
            const std::optional<double> a = visibility(k, j);
            if (!a)
                continue;
            const std::optional<double> b = visibility(j, k);
            if (b && *b - *a >= 0.25) {
                covered[k] = true;
                break;
            }
        }
    }
    return covered;
}

} // namespace quillfern::WindowDetector::internal
