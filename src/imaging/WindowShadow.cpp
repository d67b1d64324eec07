/*
 * Measures how far a drop shadow reaches outside each window frame on a gray bitmap, and turns the
 * four side readings into one margin per frame. margins and marginsOf round each frame to whole
 * pixels and register its sides with a SideReader, which removes duplicates. In up to three
 * passes, the reader deepens the profiles of the sides still unsettled, with all of them extended
 * together in one batch per pass. scanResiduals then reads each profile against a fitted
 * background trend. marginFromReadings takes the sides' consensus through the side factors and
 * their median. Sides must all be added before readAll, and read only after it.
 */
#include "imaging/WindowShadow.h"

#include "imaging/ShadowProfiles.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfern {

// Hashes every field that the defaulted equality compares, so equal margins always hash equal.
std::size_t qHash(const WindowShadowMargin& margin, std::size_t seed) noexcept
{
    return qHashMulti(seed, margin.left, margin.top, margin.right, margin.bottom, int(margin.source));
}

namespace WindowShadow {

using WindowDetector::GrayBitmap;

namespace {

struct Room {
    // Pixels between the frame's side and the image edge beyond it, e.g. a right side of a frame
    // at x 100, width 300, in a 1000-wide image has 600.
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
        // Reached only for a Side value outside the four enumerators.
        return 0;
    }
};

// Reads the sides of all frames of a scan together. Each side is read once, however many frames
// share it (a grid of cells shares every one), and the profiles of all sides are made together,
// pass by pass, so that sides on the same image lines share the work of reading them.
class SideReader {
public:
    explicit SideReader(const GrayBitmap& gray)
        : m_gray(gray)
    {
    }

    // The index under which the side's reading will be found.
    std::size_t add(Side side, const QRect& f)
    {
        // A side whose kind, line, start and length all match an earlier one gets the earlier
        // index instead of a new entry.
        const auto [found, added] = m_index.try_emplace(keyOf(side, f), m_sides.size());
        if (added)
            m_sides.push_back(Pending { side, f, 0, 0, std::nullopt, {}, SideReading::unreadable(), std::nullopt });
        return found->second;
    }

    // After this, every added side has a result: sides that cannot be sampled or fitted are
    // settled on the spot, and conclude settles every side read on pass 3.
    void readAll()
    {
        const int width = m_gray.width;
        const int height = m_gray.height;
        for (Pending& p : m_sides) {
            p.room = Room::of(p.side, p.frame, width, height);
            p.depth = firstDepth(p.room, width, height);
            // Such a shallow first depth is never read, e.g. a side 10 pixels from the image edge.
            if (p.depth < 14) {
                p.result = SideReading::unreadable();
                continue;
            }
            p.sampling = Sampling::of(p.side, p.frame);
            if (!p.sampling)
                p.result = SideReading::unreadable();
        }
        std::vector<ProfileRequest> requests;
        std::vector<Pending*> reading;
        for (int pass = 1; pass <= 3; ++pass) {
            requests.clear();
            reading.clear();
            for (Pending& p : m_sides) {
                if (p.result)
                    continue;
                if (pass > 1)
                    p.depth = std::min(2 * p.depth, p.room);
                if (!profileFits(p.side, p.frame, *p.sampling, p.depth, width, height)) {
                    // A deeper pass that cannot fit falls back to the reading that conclude saved
                    // from the shallower pass.
                    p.result = pass == 1 ? SideReading::unreadable() : p.previous;
                    continue;
                }
                requests.push_back(ProfileRequest { p.side, p.frame, *p.sampling, p.depth, &p.entries });
                reading.push_back(&p);
            }
            // Nothing left to read: every side is settled, so the remaining passes would do
            // nothing.
            if (requests.empty())
                break;
            // One batch per pass, writing through the entries pointer of each pending side, which
            // conclude reads next.
            extendProfiles(m_gray, requests);
            for (Pending* p : reading) {
                conclude(*p, pass);
                // Unsettled sides keep their entries for the next, deeper pass.
                if (p->result)
                    p->entries = {}; // done with the profile: free it
            }
        }
    }

    // Valid only after readAll, with an index returned by add.
    const SideReading& reading(std::size_t index) const { return *m_sides[index].result; }

private:
    struct Key {
        // 0 to 3, in the order of Side.
        int side;
        int across; // the side's own column or row
        int start;  // where the side begins along its length
        int length;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept { return qHashMulti(0, k.side, k.across, k.start, k.length); }
    };

    struct Pending {
        Side side;
        QRect frame;
        int room = 0;
        int depth = 0;
        std::optional<Sampling> sampling;
        std::vector<double> entries; // the profile so far
        SideReading previous = SideReading::unreadable(); // the reading a deeper pass falls back to
        std::optional<SideReading> result;
    };

    static Key keyOf(Side side, const QRect& f)
    {
        switch (side) {
        case Side::left:
            // For frame (10, 20, 100, 50) the right side gets {2, 110, 20, 50}: the column just
            // past the frame.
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

    // Settles the reading after a pass, unless the next pass must go deeper: when the shadow fills
    // more than 40 % of the depth, or when no shadow was found although the pixel right outside
    // the window is clearly darker than the trend.
    static void conclude(Pending& p, int pass)
    {
        // r1 is the residual one position out from the border, used to judge a clear side.
        const auto [reading, r1] = scanResiduals(p.entries);
        const int depth = p.depth;
        if (reading.kind == SideReading::Kind::unreadable) {
            p.result = reading;
        } else if (reading.kind == SideReading::Kind::clear) {
            // A clear reading is final on the last pass, when the profile already reaches the
            // image edge, or when the pixel beside the window is no more than 2 levels below the
            // trend.
            if (pass == 3 || depth == p.room || r1 <= 2.0)
                p.result = SideReading::clear();
            else
                p.previous = SideReading::clear();
        } else {
            const int e = reading.extent;
            // With depth 120, an extent of 40 stays within 48 and settles, while 60 asks for a
            // deeper pass.
            if (double(e) <= 0.4 * double(depth))
                p.result = SideReading::shadow(e, false);
            else if (depth == p.room)
                p.result = SideReading::shadow(e, e >= depth - 4);
            else if (pass == 3)
                p.result = SideReading::shadow(e, false);
            else
                p.previous = SideReading::shadow(e, false);
        }
    }

    const GrayBitmap& m_gray;
    std::vector<Pending> m_sides;
    std::unordered_map<Key, std::size_t, KeyHash> m_index;
};

// The frame rounded outwards and kept inside the image; width or height 0 when nothing is left.
QRect wholeFrameInside(const QRectF& frame, int width, int height)
{
    // A non-finite edge gives an empty rectangle, which callers treat like a frame too small to
    // read.
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width())
        || !std::isfinite(frame.height()))
        return {};
    const QRectF r = frame.normalized();
    const double x1 = std::max(std::floor(r.x()), 0.0);
    const double y1 = std::max(std::floor(r.y()), 0.0);
    // Frame (−3.2, 10.5, 50, 20) in a 40 × 100 image gives x 0 to 40 and y 10 to 31: QRect(0, 10,
    // 40, 21).
    const double x2 = std::min(std::ceil(r.x() + r.width()), double(width));
    const double y2 = std::min(std::ceil(r.y() + r.height()), double(height));
    if (x2 <= x1 || y2 <= y1)
        return {};
    return QRect(int(x1), int(y1), int(x2 - x1), int(y2 - y1));
}

// The margins of frames from the readings of their sides, read together.
std::vector<WindowShadowMargin> marginsOf(const std::vector<QRectF>& frames, const GrayBitmap& gray, std::optional<double> scale)
{
    SideReader reader(gray);
    std::vector<QRect> wholeFrames;
    std::vector<std::array<std::size_t, 4>> sides;
    wholeFrames.reserve(frames.size());
    sides.reserve(frames.size());
    for (const QRectF& frame : frames) {
        const QRect f = wholeFrameInside(frame, gray.width, gray.height);
        wholeFrames.push_back(f);
        std::array<std::size_t, 4> indices {};
        // Frames under 32 pixels either way register no sides; the same test below gives them an
        // all-zero margin of source none.
        if (f.width() >= 32 && f.height() >= 32) {
            for (Side side : kSides)
                indices[std::size_t(side)] = reader.add(side, f);
        }
        sides.push_back(indices);
    }
    // A single readAll for all frames, so sides shared between frames are read once.
    reader.readAll();

    std::vector<WindowShadowMargin> out;
    out.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QRect& f = wholeFrames[i];
        if (f.width() < 32 || f.height() < 32) {
            out.push_back({});
            continue;
        }
        std::array<SideReading, 4> readings;
        std::array<int, 4> rooms {};
        for (Side side : kSides) {
            readings[std::size_t(side)] = reader.reading(sides[i][std::size_t(side)]);
            rooms[std::size_t(side)] = Room::of(side, f, gray.width, gray.height);
        }
        out.push_back(marginFromReadings(readings, rooms, gray.width, gray.height, scale));
    }
    return out;
}

} // namespace

WindowShadowMargin marginFromReadings(const std::array<SideReading, 4>& readings, const std::array<int, 4>& rooms,
                                      int width, int height, std::optional<double> scale)
{
    // Normalized values put all sides on the left/right scale, so a top extent of 69 counts as
    // 100.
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
            // Sides far from the consensus are dropped, e.g. values 20, 22 and 50 have median 22,
            // and 50 exceeds 44.
            if (!excluded && (value < 0.5 * *med1 || value > 2 * *med1)) {
                excluded = true;
                value = 0;
            }
        }
    }
    // Clear sides count as readable here, though they add no value to the median.
    const int readable = int(std::count_if(readings.begin(), readings.end(), [](const SideReading& r) {
        return r.kind != SideReading::Kind::unreadable;
    }));
    const std::optional<double> med2 = median(includedValues());

    WindowShadowMargin::Source source;
    double base;
    if (med2) {
        source = WindowShadowMargin::Source::measured;
        // A given scale overrides the measured median as the base, but the source stays measured.
        base = scale ? *scale * 22.5 : *med2;
    } else if (readable >= 2) {
        // Two or more sides could be read, yet none gave a usable shadow, so the margin stays zero
        // with source none.
        return {};
    } else {
        source = WindowShadowMargin::Source::estimated;
        // With no scale, the base is 2.5 % of the shorter image side, e.g. 20 for an 800-pixel
        // side.
        base = scale ? *scale * 22.5 : double(std::min(width, height)) * 0.025;
    }

    std::array<double, 4> sides {};
    for (Side side : kSides) {
        const std::size_t i = std::size_t(side);
        // Base 20 gives top round(13.8) = 14, bottom round(25.4) = 25 and left and right 20.
        const double estimate = std::round(base * factor(side));
        const SideReading& reading = readings[i];
        double value = estimate;
        switch (reading.kind) {
        case SideReading::Kind::unreadable:
            value = estimate;
            break;
        case SideReading::Kind::clear:
            // A clear side still gets the standard size when other sides measured a shadow, but 0
            // when all is estimated.
            value = source == WindowShadowMargin::Source::measured ? estimate : 0.0;
            break;
        case SideReading::Kind::shadow:
            if (normalized[i].second || scale)
                value = estimate;
            else
                value = std::max(estimate, double(reading.extent));
            break;
        }
        // No side reaches past the image edge.
        sides[i] = std::min(value, double(rooms[i]));
    }
    WindowShadowMargin margin { sides[0], sides[1], sides[2], sides[3], source };
    // For example, all sides clear with an estimated source, or a base small enough that every
    // side rounds to 0.
    if (sides[0] == 0 && sides[1] == 0 && sides[2] == 0 && sides[3] == 0)
        margin.source = WindowShadowMargin::Source::none;
    return margin;
}

int firstDepth(int room, int width, int height)
{
    // A 1000 × 600 image gives round(90) = 90, within 60 to 320; a 300-pixel side gives 45, raised
    // to 60.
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
    // A failed conversion is passed on as null and yields one empty margin per frame.
    return margins(frames, gray ? &*gray : nullptr, scale);
}

std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const GrayBitmap* gray, std::optional<double> scale)
{
    if (frames.empty())
        return {};
    if (!gray)
        return std::vector<WindowShadowMargin>(frames.size(), WindowShadowMargin {});
    return marginsOf(frames, *gray, scale);
}

WindowShadowMargin margin(const QRectF& frame, const GrayBitmap& gray, std::optional<double> scale)
{
    // One frame always yields exactly one margin, so front exists.
    return marginsOf({ frame }, gray, scale).front();
}

SideReading readSide(Side side, const QRect& frame, const GrayBitmap& gray)
{
    // A reader of its own runs the same passes as margins, for a single side.
    SideReader reader(gray);
    const std::size_t index = reader.add(side, frame);
    reader.readAll();
    return reader.reading(index);
}

std::optional<std::vector<double>> profile(Side side, const QRect& frame, const GrayBitmap& gray, int depth)
{
    const std::optional<Sampling> sampling = Sampling::of(side, frame);
    if (!sampling || depth < 0 || !profileFits(side, frame, *sampling, depth, gray.width, gray.height))
        return std::nullopt;
    std::vector<double> entries;
    // One batch with a single request, filling the fresh vector.
    extendProfiles(gray, { ProfileRequest { side, frame, *sampling, depth, &entries } });
    return entries;
}

std::pair<SideReading, double> scanResiduals(const std::vector<double>& p)
{
    const int n = int(p.size());
    // At least 34 entries, so the outer half used for sigma has at least 8 residuals. A profile of
    // 34 gives m 14 and 15 positions.
    if (n < 34)
        return { SideReading::unreadable(), 0.0 };
    // The last position m fits p[m + 4] to p[m + 19] = p[n − 1], the last entry.
    const int m = n - 20;
    // For each position i, a straight line is fitted by least squares through the 16 points
    // x = i + 4 … i + 19 and evaluated at i. Relative to the mean of those x (i + 11.5), x lies at
    // t − 7.5 for t = 0 … 15 and i at −11.5, exactly. Two neighbouring positions are fitted side
    // by side, each with its sums in the order of x.
    const std::size_t positions = std::size_t(m) + 1;
    std::vector<double> r(positions);
    const double* points = p.data() + 4;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= positions; i += 2) {
        __m128d sum = _mm_setzero_pd();
        for (std::size_t t = 0; t < 16; ++t)
            sum = _mm_add_pd(sum, _mm_loadu_pd(points + i + t));
        const __m128d meanP = _mm_div_pd(sum, _mm_set1_pd(16.0));
        __m128d covariance = _mm_setzero_pd();
        for (std::size_t t = 0; t < 16; ++t) {
            const __m128d dx = _mm_set1_pd(double(t) - 7.5);
            covariance = _mm_add_pd(covariance, _mm_mul_pd(dx, _mm_sub_pd(_mm_loadu_pd(points + i + t), meanP)));
        }
        // 340 is the sum of (t − 7.5)² over t = 0 … 15, the denominator of the least-squares
        // slope.
        const __m128d slope = _mm_div_pd(covariance, _mm_set1_pd(340.0));
        const __m128d trend = _mm_add_pd(meanP, _mm_mul_pd(slope, _mm_set1_pd(-11.5)));
        // A positive residual means the pixel at i is darker than the background trend predicts.
        _mm_storeu_pd(r.data() + i, _mm_sub_pd(trend, _mm_loadu_pd(p.data() + i)));
    }
#endif
    // Finishes an odd last position, or all positions without SSE2, with the same sums in the same
    // order.
    for (; i < positions; ++i) {
        double sum = 0;
        for (std::size_t t = 0; t < 16; ++t)
            sum += points[i + t];
        const double meanP = sum / 16.0;
        double covariance = 0;
        for (std::size_t t = 0; t < 16; ++t)
            covariance += (double(t) - 7.5) * (points[i + t] - meanP);
        const double slope = covariance / 340.0;
        const double trend = meanP + slope * -11.5;
        r[i] = trend - p[i];
    }
    const double r1 = r[1];

    // The noise is judged on the outer half of the residuals, past most shadows.
    const double sigma = robustSigma(std::vector<double>(r.begin() + m / 2, r.end()));
    double tau = 0.5;
    if (sigma > 0.05) {
        const double threeSigma = 3 * sigma;
        // Noise this high, e.g. sigma 2.5 giving 7.5, makes the side unreadable rather than risk a
        // false edge.
        if (threeSigma >= 6.0)
            return { SideReading::unreadable(), r1 };
        tau = std::max(threeSigma, 0.5);
    }

    // Scans from outside inwards for the outermost pair of residuals above tau.
    int j = m;
    while (j >= 2) {
        if (r[std::size_t(j)] >= tau && r[std::size_t(j - 1)] >= tau) {
            // The darkening must hold up to 8 positions further in, e.g. tau 1, r[50] 1.2, r[49]
            // 1.3 and r[42] 2 give a shadow of extent 51; a lone bump is skipped.
            if (r[std::size_t(std::max(j - 8, 1))] >= 0.8 * r[std::size_t(j)])
                return { SideReading::shadow(j + 1, false), r1 };
            int below = j;
            while (below >= 2 && r[std::size_t(below)] >= tau)
                --below;
            // A run of high residuals that reaches position 1 without the darkening check passing
            // is read as no shadow.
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
        // A clipped shadow is left out, since its true extent is unknown.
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
    // The middle entries of the sorted list, found without sorting all of it.
    const std::size_t n = values.size();
    const auto middle = values.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1)
        return *middle;
    // For even n, the entries before the middle are no greater than it, so their maximum is the
    // lower middle: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return (*std::max_element(values.begin(), middle) + *middle) / 2.0;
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
    // deviations has as many entries as values, so its median exists. {1, 2, 3, 4, 100} gives
    // median 3, deviations with median 1, and 1.4826.
    return 1.4826 * *median(std::move(deviations));
}

} // namespace WindowShadow
} // namespace quillfern
