#include "imaging/WindowShadow.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfern {

std::size_t qHash(const WindowShadowMargin& margin, std::size_t seed) noexcept
{
    return qHashMulti(seed, margin.left, margin.top, margin.right, margin.bottom, int(margin.source));
}

namespace WindowShadow {

using WindowDetector::GrayBitmap;

namespace {

struct Room {
    static int of(Side side, const QRect& f, int width, int height)
    {
        switch (side) {
        case Side::left:
            return f.x();
        case Side::top:
            return f.y();
        case Side::right:
            return width - (f.x() + f.width());
        case Side::bottom:
            return height - (f.y() + f.height());
        }
        return 0;
    }
};

// Where the sampled lines of a side lie and how they are thinned.
struct Sampling {
    int start = 0; // first line position along the side
    int count = 0; // positions covered
    int step = 1;
    int lines = 0;

    static std::optional<Sampling> of(Side side, const QRect& f)
    {
        const bool vertical = side == Side::left || side == Side::right;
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
};

// Mean of the middle half of the sorted values, from their histogram: entries n / 4 up to but not
// including max(3n / 4, n / 4 + 1). Only the occupied bins are visited.
double middleHalfMean(const std::array<std::uint16_t, 256>& histogram, int n)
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

// Extends `entries` of a side's profile up to `depth` (entry k does not depend on the depth).
// False when a pixel would lie outside the image.
bool extendProfile(Side side, const QRect& f, const GrayBitmap& gray, const Sampling& s, int depth,
                   std::vector<double>& entries)
{
    const int from = int(entries.size());
    if (depth <= from)
        return true;
    const int width = gray.width;
    const int height = gray.height;
    const int lastLine = s.start + (s.lines - 1) * s.step;
    const int maxX = f.x() + f.width();
    const int maxY = f.y() + f.height();
    // Every pixel read must lie inside the image: the lines' ends along the side, and the nearest
    // and farthest pixel outwards.
    const bool vertical = side == Side::left || side == Side::right;
    const int along = vertical ? height : width;
    const int across = vertical ? width : height;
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
        nearest = maxX;
        farthest = maxX + depth - 1;
        break;
    case Side::bottom:
        nearest = maxY;
        farthest = maxY + depth - 1;
        break;
    }
    if (nearest < 0 || nearest >= across || farthest < 0 || farthest >= across)
        return false;

    // Entries are made in blocks of depths whose histograms stay in the first-level cache; the
    // lines are visited once per block.
    constexpr int kBlock = 16;
    std::array<std::array<std::uint16_t, 256>, kBlock> histograms;
    const std::size_t stride = std::size_t(width);
    const std::uint8_t* bytes = gray.bytes.data();
    entries.reserve(std::size_t(depth));
    for (int blockStart = from; blockStart < depth; blockStart += kBlock) {
        const int blockEnd = std::min(blockStart + kBlock, depth);
        const int inBlock = blockEnd - blockStart;
        for (int k = 0; k < inBlock; ++k)
            histograms[std::size_t(k)].fill(0);
        for (int line = 0; line < s.lines; ++line) {
            const std::size_t position = std::size_t(s.start + line * s.step);
            switch (side) {
            case Side::left: {
                const std::uint8_t* pixel = bytes + position * stride + std::size_t(f.x() - 1 - blockStart);
                for (int k = 0; k < inBlock; ++k)
                    ++histograms[std::size_t(k)][*(pixel - k)];
                break;
            }
            case Side::right: {
                const std::uint8_t* pixel = bytes + position * stride + std::size_t(maxX + blockStart);
                for (int k = 0; k < inBlock; ++k)
                    ++histograms[std::size_t(k)][pixel[k]];
                break;
            }
            case Side::top: {
                const std::uint8_t* pixel = bytes + std::size_t(f.y() - 1 - blockStart) * stride + position;
                for (int k = 0; k < inBlock; ++k)
                    ++histograms[std::size_t(k)][*(pixel - std::size_t(k) * stride)];
                break;
            }
            case Side::bottom: {
                const std::uint8_t* pixel = bytes + std::size_t(maxY + blockStart) * stride + position;
                for (int k = 0; k < inBlock; ++k)
                    ++histograms[std::size_t(k)][pixel[std::size_t(k) * stride]];
                break;
            }
            }
        }
        for (int k = 0; k < inBlock; ++k)
            entries.push_back(middleHalfMean(histograms[std::size_t(k)], s.lines));
    }
    return true;
}

// Reads sides, remembering each reading by everything it depends on: many frames of a scan share
// a side (a grid of cells shares every one).
class SideReader {
public:
    explicit SideReader(const GrayBitmap& gray)
        : m_gray(gray)
    {
    }

    SideReading read(Side side, const QRect& f)
    {
        const Key key = keyOf(side, f);
        const auto found = m_readings.find(key);
        if (found != m_readings.end())
            return found->second;
        const SideReading reading = readFresh(side, f);
        m_readings.emplace(key, reading);
        return reading;
    }

private:
    struct Key {
        int side;
        int across; // the side's own column or row
        int start;  // where the side begins along its length
        int length;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept { return qHashMulti(0, k.side, k.across, k.start, k.length); }
    };

    static Key keyOf(Side side, const QRect& f)
    {
        switch (side) {
        case Side::left:
            return { 0, f.x(), f.y(), f.height() };
        case Side::top:
            return { 1, f.y(), f.x(), f.width() };
        case Side::right:
            return { 2, f.x() + f.width(), f.y(), f.height() };
        case Side::bottom:
            return { 3, f.y() + f.height(), f.x(), f.width() };
        }
        return {};
    }

    SideReading readFresh(Side side, const QRect& f) const
    {
        const int width = m_gray.width;
        const int height = m_gray.height;
        const int room = Room::of(side, f, width, height);
        const int d1 = firstDepth(room, width, height);
        if (d1 < 14)
            return SideReading::unreadable();

        const std::optional<Sampling> sampling = Sampling::of(side, f);
        if (!sampling)
            return SideReading::unreadable();
        std::vector<double> entries;
        entries.reserve(std::size_t(std::min(room, 4 * d1)));

        SideReading previous = SideReading::unreadable();
        int depth = d1;
        for (int pass = 1; pass <= 3; ++pass) {
            if (pass > 1)
                depth = std::min(2 * depth, room);
            if (!extendProfile(side, f, m_gray, *sampling, depth, entries)) {
                if (pass == 1)
                    return SideReading::unreadable();
                return previous;
            }
            const std::vector<double> profileAtDepth(entries.begin(), entries.begin() + depth);
            const auto [reading, r1] = scanResiduals(profileAtDepth);
            if (reading.kind == SideReading::Kind::unreadable)
                return reading;
            if (reading.kind == SideReading::Kind::clear) {
                if (pass == 3 || depth == room || r1 <= 2.0)
                    return SideReading::clear();
                previous = SideReading::clear();
                continue;
            }
            const int e = reading.extent;
            if (double(e) <= 0.4 * double(depth))
                return SideReading::shadow(e, false);
            if (depth == room)
                return SideReading::shadow(e, e >= depth - 4);
            if (pass == 3)
                return SideReading::shadow(e, false);
            previous = SideReading::shadow(e, false);
        }
        return previous;
    }

    const GrayBitmap& m_gray;
    std::unordered_map<Key, SideReading, KeyHash> m_readings;
};

// The frame rounded outwards and kept inside the image; width or height 0 when nothing is left.
QRect wholeFrameInside(const QRectF& frame, int width, int height)
{
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width())
        || !std::isfinite(frame.height()))
        return {};
    const QRectF r = frame.normalized();
    const double x1 = std::max(std::floor(r.x()), 0.0);
    const double y1 = std::max(std::floor(r.y()), 0.0);
    const double x2 = std::min(std::ceil(r.x() + r.width()), double(width));
    const double y2 = std::min(std::ceil(r.y() + r.height()), double(height));
    if (x2 <= x1 || y2 <= y1)
        return {};
    return QRect(int(x1), int(y1), int(x2 - x1), int(y2 - y1));
}

WindowShadowMargin marginWith(SideReader& reader, const QRectF& frame, const GrayBitmap& gray, std::optional<double> scale)
{
    const QRect f = wholeFrameInside(frame, gray.width, gray.height);
    if (f.width() < 32 || f.height() < 32)
        return {};

    std::array<SideReading, 4> readings;
    std::array<int, 4> rooms {};
    for (Side side : kSides) {
        readings[std::size_t(side)] = reader.read(side, f);
        rooms[std::size_t(side)] = Room::of(side, f, gray.width, gray.height);
    }
    return marginFromReadings(readings, rooms, gray.width, gray.height, scale);
}

} // namespace

WindowShadowMargin marginFromReadings(const std::array<SideReading, 4>& readings, const std::array<int, 4>& rooms,
                                      int width, int height, std::optional<double> scale)
{
    std::array<std::pair<double, bool>, 4> normalized = normalizedReadings(readings);
    const auto includedValues = [&] {
        std::vector<double> values;
        for (const auto& [value, excluded] : normalized)
            if (!excluded)
                values.push_back(value);
        return values;
    };
    if (const std::optional<double> med1 = median(includedValues())) {
        for (auto& [value, excluded] : normalized) {
            if (!excluded && (value < 0.5 * *med1 || value > 2 * *med1)) {
                excluded = true;
                value = 0;
            }
        }
    }
    const int readable = int(std::count_if(readings.begin(), readings.end(), [](const SideReading& r) {
        return r.kind != SideReading::Kind::unreadable;
    }));
    const std::optional<double> med2 = median(includedValues());

    WindowShadowMargin::Source source;
    double base;
    if (med2) {
        source = WindowShadowMargin::Source::measured;
        base = scale ? *scale * 22.5 : *med2;
    } else if (readable >= 2) {
        return {};
    } else {
        source = WindowShadowMargin::Source::estimated;
        base = scale ? *scale * 22.5 : double(std::min(width, height)) * 0.025;
    }

    std::array<double, 4> sides {};
    for (Side side : kSides) {
        const std::size_t i = std::size_t(side);
        const double estimate = std::round(base * factor(side));
        const SideReading& reading = readings[i];
        double value = estimate;
        switch (reading.kind) {
        case SideReading::Kind::unreadable:
            value = estimate;
            break;
        case SideReading::Kind::clear:
            value = source == WindowShadowMargin::Source::measured ? estimate : 0.0;
            break;
        case SideReading::Kind::shadow:
            if (normalized[i].second || scale)
                value = estimate;
            else
                value = std::max(estimate, double(reading.extent));
            break;
        }
        sides[i] = std::min(value, double(rooms[i]));
    }
    WindowShadowMargin margin { sides[0], sides[1], sides[2], sides[3], source };
    if (sides[0] == 0 && sides[1] == 0 && sides[2] == 0 && sides[3] == 0)
        margin.source = WindowShadowMargin::Source::none;
    return margin;
}

int firstDepth(int room, int width, int height)
{
    const int cap = std::clamp(int(std::round(double(std::min(width, height)) * 0.15)), 60, 320);
    return std::min(room, cap);
}

double factor(Side side)
{
    switch (side) {
    case Side::left:
    case Side::right:
        return 1.0;
    case Side::top:
        return 0.69;
    case Side::bottom:
        return 1.27;
    }
    return 1.0;
}

std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const QImage& image, std::optional<double> scale)
{
    if (frames.empty())
        return {};
    const std::optional<GrayBitmap> gray = WindowDetector::grayBitmap(image);
    return margins(frames, gray ? &*gray : nullptr, scale);
}

std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const GrayBitmap* gray, std::optional<double> scale)
{
    if (frames.empty())
        return {};
    if (!gray)
        return std::vector<WindowShadowMargin>(frames.size(), WindowShadowMargin {});
    SideReader reader(*gray);
    std::vector<WindowShadowMargin> out;
    out.reserve(frames.size());
    for (const QRectF& frame : frames)
        out.push_back(marginWith(reader, frame, *gray, scale));
    return out;
}

WindowShadowMargin margin(const QRectF& frame, const GrayBitmap& gray, std::optional<double> scale)
{
    SideReader reader(gray);
    return marginWith(reader, frame, gray, scale);
}

SideReading readSide(Side side, const QRect& frame, const GrayBitmap& gray)
{
    return SideReader(gray).read(side, frame);
}

std::optional<std::vector<double>> profile(Side side, const QRect& frame, const GrayBitmap& gray, int depth)
{
    const std::optional<Sampling> sampling = Sampling::of(side, frame);
    if (!sampling || depth < 0)
        return std::nullopt;
    std::vector<double> entries;
    if (!extendProfile(side, frame, gray, *sampling, depth, entries))
        return std::nullopt;
    return entries;
}

std::pair<SideReading, double> scanResiduals(const std::vector<double>& p)
{
    const int n = int(p.size());
    if (n < 34)
        return { SideReading::unreadable(), 0.0 };
    const int m = n - 20;
    std::vector<double> r(std::size_t(m) + 1);
    for (int i = 0; i <= m; ++i) {
        const double meanX = double(i) + 11.5;
        double sum = 0;
        for (int x = i + 4; x <= i + 19; ++x)
            sum += p[std::size_t(x)];
        const double meanP = sum / 16.0;
        double covariance = 0;
        for (int x = i + 4; x <= i + 19; ++x)
            covariance += (double(x) - meanX) * (p[std::size_t(x)] - meanP);
        const double slope = covariance / 340.0;
        const double trend = meanP + slope * (double(i) - meanX);
        r[std::size_t(i)] = trend - p[std::size_t(i)];
    }
    const double r1 = r[1];

    const double sigma = robustSigma(std::vector<double>(r.begin() + m / 2, r.end()));
    double tau = 0.5;
    if (sigma > 0.05) {
        const double threeSigma = 3 * sigma;
        if (threeSigma >= 6.0)
            return { SideReading::unreadable(), r1 };
        tau = std::max(threeSigma, 0.5);
    }

    int j = m;
    while (j >= 2) {
        if (r[std::size_t(j)] >= tau && r[std::size_t(j - 1)] >= tau) {
            if (r[std::size_t(std::max(j - 8, 1))] >= 0.8 * r[std::size_t(j)])
                return { SideReading::shadow(j + 1, false), r1 };
            int below = j;
            while (below >= 2 && r[std::size_t(below)] >= tau)
                --below;
            if (below < 2)
                return { SideReading::clear(), r1 };
            j = below;
        } else {
            --j;
        }
    }
    return { SideReading::clear(), r1 };
}

std::array<std::pair<double, bool>, 4> normalizedReadings(const std::array<SideReading, 4>& readings)
{
    std::array<std::pair<double, bool>, 4> out;
    for (Side side : kSides) {
        const SideReading& r = readings[std::size_t(side)];
        if (r.kind == SideReading::Kind::shadow && !r.clipped)
            out[std::size_t(side)] = { double(r.extent) / factor(side), false };
        else
            out[std::size_t(side)] = { 0.0, true };
    }
    return out;
}

std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double robustSigma(const std::vector<double>& values)
{
    const std::optional<double> centre = median(values);
    if (!centre)
        return 0;
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double v : values)
        deviations.push_back(std::abs(v - *centre));
    return 1.4826 * *median(std::move(deviations));
}

} // namespace WindowShadow
} // namespace quillfern
