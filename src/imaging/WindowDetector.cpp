/*
 * Finds window-like rectangles in a screenshot. The image becomes a gray bitmap. Thresholded
 * neighbour differences give vertical and horizontal edge maps with per-column and per-row counts.
 * Peaks of those counts become candidate lines, and lines combine into candidate frames scored by
 * their edge support. detect() ranks the frames, raising those with a row of three button-like
 * blobs near the top left, and on equal scores prefers frames matching a separate rectangle
 * detector. It then drops overlaps, orders the rest by area and flags each one. If the first edge
 * threshold gives no candidates, the pass reruns with a lower one.
 */
#include "imaging/WindowDetector.h"

#include "imaging/WindowDetectorInternals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <numeric>

namespace quillfern::WindowDetector {

using namespace internal;

namespace {

// Asks for the per-pixel loops to be vectorized. Instrumented builds cannot always honour the
// request, and clang reports that as an error; they run the plain loops.
#define QF_PRAGMA(text) _Pragma(#text)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QF_INSTRUMENTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define QF_INSTRUMENTED 1
#endif
#endif
#ifdef QF_INSTRUMENTED
#define QF_VECTORIZE_LOOP
#define QF_VECTORIZE_SUM(variable)
#else
#define QF_VECTORIZE_LOOP QF_PRAGMA(omp simd)
// The reduction clause lets each vector lane keep its own part of the sum, added together after
// the loop.
#define QF_VECTORIZE_SUM(variable) QF_PRAGMA(omp simd reduction(+ : variable))
#endif

// linePositions keeps at most this many peaks, the strongest first.
constexpr int kMaximumLines = 56;
// Only the first candidates in mean order get the title-bar and rectangle checks; the others keep
// their mean as their score.
constexpr int kTitleBarCandidates = 24;

} // namespace

std::optional<GrayBitmap> grayBitmap(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    // Images under 9 pixels in either dimension give no bitmap.
    if (image.isNull() || width < 9 || height < 9)
        return std::nullopt;

    // Alpha matters: a transparent pixel must read as black (the image drawn onto black), which
    // Qt's own gray conversion does not do. The luma of the premultiplied pixel is exactly that.
    const QImage::Format format = image.format();
    // RGB32 and premultiplied ARGB32 are read in place, and ARGB32 is premultiplied pixel by
    // pixel. Every other format goes through the strip conversion below.
    const bool direct = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
    const bool premultiply = format == QImage::Format_ARGB32;

    GrayBitmap gray;
    gray.width = width;
    gray.height = height;
    // One byte per pixel, row-major with no padding, so pixel (x, y) sits at y * width + x.
    gray.bytes.resize(std::size_t(width) * std::size_t(height));
    const auto convertRows = [&](const QImage& source, int firstRow, int rows) {
        for (int r = 0; r < rows; ++r) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(source.constScanLine(r));
            std::uint8_t* out = gray.bytes.data() + std::size_t(firstRow + r) * std::size_t(width);
            if (premultiply) {
                for (int x = 0; x < width; ++x)
                    out[x] = premultipliedLuma(qPremultiply(line[x]));
            } else {
                QF_VECTORIZE_LOOP
                for (int x = 0; x < width; ++x)
                    out[x] = premultipliedLuma(line[x]);
            }
        }
    };
    if (direct || premultiply) {
        convertRows(image, 0, height);
        return gray;
    }
    // Other formats are converted a strip of rows at a time, so a large image never needs a
    // second full-size copy.
    constexpr int kStrip = 64;
    // For example, a height of 150 is converted in strips of 64, 64 and 22 rows.
    for (int y = 0; y < height; y += kStrip) {
        const int rows = std::min(kStrip, height - y);
        const QImage strip = image.copy(0, y, width, rows).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A failed copy or conversion gives no bitmap rather than one that is only partly filled.
        if (strip.isNull())
            return std::nullopt;
        convertRows(strip, y, rows);
    }
    return gray;
}

EdgeMaps edgeMaps(const GrayBitmap& gray, int threshold)
{
    const int width = gray.width;
    const int height = gray.height;
    const std::size_t stride = std::size_t(width);
    EdgeMaps maps;
    maps.width = width;
    maps.height = height;
    maps.verticalEdges.assign(stride * std::size_t(height), 0);
    maps.horizontalEdges.assign(stride * std::size_t(height), 0);
    maps.columnCounts.assign(std::size_t(width), 0);
    maps.rowCounts.assign(std::size_t(height), 0);
    // Border rows and columns are never tested and stay 0 in the maps and counts. Below 3 pixels
    // in either dimension, everything is 0.
    if (width < 3 || height < 3)
        return maps;

    const std::uint8_t* bytes = gray.bytes.data();
    const int t = threshold;
    int* columnCounts = maps.columnCounts.data();
    for (int y = 1; y <= height - 2; ++y) {
        const std::uint8_t* above = bytes + std::size_t(y - 1) * stride;
        const std::uint8_t* row = bytes + std::size_t(y) * stride;
        const std::uint8_t* below = bytes + std::size_t(y + 1) * stride;
        std::uint8_t* vertical = maps.verticalEdges.data() + std::size_t(y) * stride;
        std::uint8_t* horizontal = maps.horizontalEdges.data() + std::size_t(y) * stride;
        int rowCount = 0;
        QF_VECTORIZE_SUM(rowCount)
        for (int x = 1; x <= width - 2; ++x) {
            // A pixel is a vertical edge when its right and left neighbours differ by more than
            // the threshold, and a horizontal edge when the pixels below and above do. With
            // threshold 16, values 100 and 117 give 17, an edge, while 100 and 116 do not.
            const int across = int(row[x + 1]) - int(row[x - 1]);
            const int down = int(below[x]) - int(above[x]);
            const std::uint8_t v = (across > t || across < -t) ? 1 : 0;
            const std::uint8_t h = (down > t || down < -t) ? 1 : 0;
            vertical[x] = v;
            horizontal[x] = h;
            // Column counts add up over all rows, while each row's count is totalled in its own
            // pass.
            columnCounts[x] += v;
            rowCount += h;
        }
        maps.rowCounts[std::size_t(y)] = rowCount;
    }
    return maps;
}

std::vector<int> linePositions(const std::vector<int>& counts, int extent, int positions)
{
    // For example, an extent of 1000 needs a count of at least 40.
    const int threshold = int(double(extent) * 0.04);
    std::vector<int> peaks;
    // The first three and last three positions never become peaks.
    for (int i = 3; i <= positions - 4; ++i) {
        const int c = counts[std::size_t(i)];
        // Ties with a neighbour count as peaks, so a flat run gives several adjacent peaks. The
        // spacing pass below keeps one of them.
        if (c >= threshold && c >= counts[std::size_t(i - 1)] && c >= counts[std::size_t(i + 1)])
            peaks.push_back(i);
    }
    // Strongest first, and equal counts keep their positional order.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [&](int a, int b) { return counts[std::size_t(a)] > counts[std::size_t(b)]; });
    std::vector<int> kept;
    for (int peak : peaks) {
        if (int(kept.size()) >= kMaximumLines)
            break;
        // A peak within 5 positions of a stronger kept one is dropped. Peaks at 100 (count 90) and
        // 104 (count 80) keep only 100.
        const bool nearKept = std::any_of(kept.begin(), kept.end(), [&](int k) { return std::abs(k - peak) <= 5; });
        if (!nearKept)
            kept.push_back(peak);
    }
    // Returned in ascending position order.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::vector<int> verticalSupportPrefix(int x, const std::vector<std::uint8_t>& verticalEdges, int width, int height)
{
    // prefix[b] - prefix[a] counts the rows in [a, b) that have a vertical edge within two columns
    // of x.
    std::vector<int> prefix(std::size_t(height) + 1, 0);
    // The window is clamped to columns 1 to width - 2, the only ones edgeMaps can mark.
    const int from = std::max(x - 2, 1);
    const int to = std::min(x + 2, width - 2);
    for (int r = 0; r < height; ++r) {
        bool hit = false;
        const std::size_t rowStart = std::size_t(r) * std::size_t(width);
        for (int c = from; c <= to && !hit; ++c)
            hit = verticalEdges[rowStart + std::size_t(c)] != 0;
        prefix[std::size_t(r) + 1] = prefix[std::size_t(r)] + (hit ? 1 : 0);
    }
    return prefix;
}

std::vector<int> horizontalSupportPrefix(int y, const std::vector<std::uint8_t>& horizontalEdges, int width, int height)
{
    std::vector<int> prefix(std::size_t(width) + 1, 0);
    const int from = std::max(y - 2, 1);
    const int to = std::min(y + 2, height - 2);
    // A column counts when any row from y - 2 to y + 2 has a horizontal edge there. The prefix
    // sums then count such columns over any span.
    std::vector<std::uint8_t> any(std::size_t(width), 0);
    for (int r = from; r <= to; ++r) {
        const std::uint8_t* row = horizontalEdges.data() + std::size_t(r) * std::size_t(width);
        for (int c = 0; c < width; ++c)
            any[std::size_t(c)] |= row[c];
    }
    for (int c = 0; c < width; ++c)
        prefix[std::size_t(c) + 1] = prefix[std::size_t(c)] + (any[std::size_t(c)] ? 1 : 0);
    return prefix;
}

double Candidate::smallestSupport() const
{
    // The weakest of the four sides decides whether a frame counts as fully drawn (0.75 and
    // above).
    return std::min(std::min(support[0], support[1]), std::min(support[2], support[3]));
}

std::vector<Candidate> findCandidates(int width, int height, const EdgeMaps& maps)
{
    const LineSet lines = LineSet::make(width, height, maps);
    std::vector<Candidate> out;
    forEachCandidate(lines, width, height, [&](int a, int b, int c, int d, const std::array<int, 4>& supported) {
        const int w = lines.x[std::size_t(b)] - lines.x[std::size_t(a)];
        const int h = lines.y[std::size_t(d)] - lines.y[std::size_t(c)];
        Candidate candidate;
        candidate.support = supportsOf(supported, w, h);
        // The frame runs from line a to line b in x and from line c to line d in y.
        candidate.frame = QRectF(lines.x[std::size_t(a)], lines.y[std::size_t(c)], w, h);
        out.push_back(candidate);
    });
    return out;
}

bool operator==(const Detection& a, const Detection& b)
{
    // Frames are compared with sameRect, and the four flags must all match.
    return sameRect(a.frame, b.frame) && a.hasTitleBarButtons == b.hasTitleBarButtons && a.isFullyDrawn == b.isFullyDrawn
        && a.isCovered == b.isCovered && a.isEnclosed == b.isEnclosed;
}

bool Blob::isButtonShaped() const
{
    const double bw = width();
    const double bh = height();
    const double aspect = bw / bh;
    // fill is the share of the bounding box the blob covers. A 20x20 box with 300 pixels has
    // aspect 1 and fill 0.75 and passes, while a solid square, with fill 1.0, fails.
    const double fill = double(count) / (bw * bh);
    return aspect >= 0.7 && aspect <= 1.45 && fill >= 0.55 && fill <= 0.96;
}

bool detectTitleBarButtons(const QRectF& frame, const GrayBitmap& gray)
{
    const int x0 = int(frame.x());
    const int y0 = int(frame.y());
    const int w = int(frame.width());
    const int h = int(frame.height());
    // The region is the top-left part of the frame: half its width up to 320, and a third of its
    // height up to a height of 512, else 170 rows. An 800x600 frame gives 320x170, and a 200x300
    // frame gives 100x100.
    const int regionWidth = std::min(w / 2, 320);
    if (w < 122)
        return false;
    const int regionHeight = h <= 512 ? h / 3 : 170;
    // Regions reaching outside the bitmap are skipped rather than read.
    if (x0 < 0 || y0 < 0 || regionWidth < 0 || regionHeight < 0 || x0 + regionWidth > gray.width
        || y0 + regionHeight > gray.height)
        return false;

    std::array<int, 256> histogram {};
    for (int y = y0; y < y0 + regionHeight; ++y)
        for (int x = x0; x < x0 + regionWidth; ++x)
            ++histogram[gray.at(x, y)];
    // The background is the most frequent gray value. Ties go to the lowest value, since only a
    // strictly larger count replaces it.
    int background = 0;
    for (int v = 1; v < 256; ++v)
        if (histogram[std::size_t(v)] > histogram[std::size_t(background)])
            background = v;

    const auto differs = [&](int x, int y) { return std::abs(int(gray.at(x, y)) - background) >= 13; };
    std::vector<std::uint8_t> visited(std::size_t(regionWidth) * std::size_t(regionHeight), 0);
    const auto visitedAt = [&](int x, int y) -> std::uint8_t& {
        return visited[std::size_t(y - y0) * std::size_t(regionWidth) + std::size_t(x - x0)];
    };
    std::vector<Blob> blobs;
    // The flood fill is iterative with an explicit stack and 4-connected. visited ensures each
    // pixel joins at most one blob.
    std::vector<std::pair<int, int>> stack;
    for (int y = y0; y < y0 + regionHeight; ++y) {
        for (int x = x0; x < x0 + regionWidth; ++x) {
            if (visitedAt(x, y) || !differs(x, y))
                continue;
            Blob blob { x, y, x, y, 0 };
            visitedAt(x, y) = 1;
            stack.assign(1, { x, y });
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++blob.count;
                blob.minX = std::min(blob.minX, px);
                blob.maxX = std::max(blob.maxX, px);
                blob.minY = std::min(blob.minY, py);
                blob.maxY = std::max(blob.maxY, py);
                const std::array<std::pair<int, int>, 4> neighbours { { { px + 1, py }, { px - 1, py }, { px, py + 1 }, { px, py - 1 } } };
                for (const auto& [nx, ny] : neighbours) {
                    if (nx < x0 || nx >= x0 + regionWidth || ny < y0 || ny >= y0 + regionHeight)
                        continue;
                    if (visitedAt(nx, ny) || !differs(nx, ny))
                        continue;
                    visitedAt(nx, ny) = 1;
                    stack.push_back({ nx, ny });
                }
            }
            // Only blobs of 40 to 6000 pixels with a button shape are kept.
            if (blob.count >= 40 && blob.count <= 6000 && blob.isButtonShaped())
                blobs.push_back(blob);
            // Scanning stops at 41 kept blobs, which bounds hasButtonRow's triple loop at 10,660
            // triples.
            if (blobs.size() >= 41)
                return hasButtonRow(std::move(blobs));
        }
    }
    return hasButtonRow(std::move(blobs));
}

bool hasButtonRow(std::vector<Blob> blobs)
{
    // Sorting by left edge means i < j < k runs left to right.
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.minX < b.minX; });
    const std::size_t n = blobs.size();
    const auto centreX = [&](std::size_t i) { return double(blobs[i].minX + blobs[i].maxX) / 2.0; };
    const auto centreY = [&](std::size_t i) { return double(blobs[i].minY + blobs[i].maxY) / 2.0; };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            for (std::size_t k = j + 1; k < n; ++k) {
                const int wi = blobs[i].width();
                const int wj = blobs[j].width();
                const int wk = blobs[k].width();
                const double maxW = std::max({ wi, wj, wk });
                const double minW = std::min({ wi, wj, wk });
                // All three widths must lie within a ratio of 1.3.
                if (!(maxW / minW < 1.3))
                    continue;
                const double cyi = centreY(i);
                const double cyj = centreY(j);
                const double cyk = centreY(k);
                // The vertical centres must differ by less than 0.4 of the widest blob.
                if (!(std::max({ cyi, cyj, cyk }) - std::min({ cyi, cyj, cyk }) < 0.4 * maxW))
                    continue;
                const double gap1 = centreX(j) - centreX(i);
                const double gap2 = centreX(k) - centreX(j);
                // Centres must be more than 0.9 widths apart and evenly spaced within 1.3. Widths
                // 12, 12 and 13 with centres at 10, 30 and 50 give gaps of 20 and 20, above 11.7,
                // with ratio 1, so they form a row.
                if (!(gap1 > 0.9 * maxW && gap2 > 0.9 * maxW))
                    continue;
                if (!(std::max(gap1, gap2) / std::min(gap1, gap2) < 1.3))
                    continue;
                return true;
            }
        }
    }
    return false;
}

std::vector<Candidate> suppressOverlaps(const std::vector<Candidate>& inScoreOrder)
{
    std::vector<IntRect> rects;
    rects.reserve(inScoreOrder.size());
    for (const Candidate& c : inScoreOrder)
        rects.push_back(IntRect::of(c.frame));
    // Number the distinct column spans and row spans of the frames for the overlap index.
    std::map<std::pair<int, int>, int> xIds;
    std::map<std::pair<int, int>, int> yIds;
    std::vector<std::pair<int, int>> ids;
    ids.reserve(rects.size());
    for (const IntRect& r : rects) {
        const int xid = xIds.try_emplace({ r.x1, r.x2 }, int(xIds.size())).first->second;
        const int yid = yIds.try_emplace({ r.y1, r.y2 }, int(yIds.size())).first->second;
        ids.emplace_back(xid, yid);
    }
    // These tables invert the maps, from id back to span.
    std::vector<std::pair<int, int>> xIntervals(xIds.size());
    for (const auto& [span, id] : xIds)
        xIntervals[std::size_t(id)] = span;
    std::vector<std::pair<int, int>> yIntervals(yIds.size());
    for (const auto& [span, id] : yIds)
        yIntervals[std::size_t(id)] = span;
    // suppress returns indices into inScoreOrder. Its predicate marks candidates whose four
    // supports all reach 0.75.
    const std::vector<std::size_t> kept = suppress(
        rects.size(), [&](std::size_t i) { return rects[i]; },
        [&](std::size_t i) { return inScoreOrder[i].smallestSupport() >= 0.75; },
        [&](std::size_t i) { return ids[i]; }, xIntervals, yIntervals);
    std::vector<Candidate> out;
    out.reserve(kept.size());
    for (std::size_t i : kept)
        out.push_back(inScoreOrder[i]);
    return out;
}

std::optional<double> edgeVisibility(const QRectF& a, const QRectF& b, const EdgeMaps& maps)
{
    const int width = maps.width;
    const int height = maps.height;
    // The runs for column x or row y are built on demand from the prefix sums.
    return edgeVisibilityOf(
        IntRect::of(a), IntRect::of(b), width, height,
        [&](int x) { return LineRuns::of(verticalSupportPrefix(x, maps.verticalEdges, width, height)); },
        [&](int y) { return LineRuns::of(horizontalSupportPrefix(y, maps.horizontalEdges, width, height)); });
}

bool isEnclosed(const QRectF& frame, const std::vector<QRectF>& frames)
{
    std::vector<IntRect> whole;
    whole.reserve(frames.size());
    for (const QRectF& o : frames)
        whole.push_back(IntRect::of(o));
    // The frame is tested against every frame in the list as given.
    return enclosedBy(IntRect::of(frame), whole);
}

std::vector<QRectF> visionRectangles(const QImage& image, const RectangleDetector& detector)
{
    std::vector<QRectF> boxes;
    // Any exception from the detector means no rectangles, so ranking uses edges and title bars
    // alone.
    try {
        boxes = detector.detectRectangles(image, RectangleDetector::Request {});
    } catch (...) {
        return {};
    }
    const double width = image.width();
    const double height = image.height();
    std::vector<QRectF> out;
    out.reserve(boxes.size());
    for (const QRectF& box : boxes) {
        // Boxes are treated as fractions of the image with y measured upward, so the top is
        // flipped. Box y 0.1 with height 0.2 in a 1000-pixel-high image gives top 700 and height
        // 200.
        const double maxY = box.y() + box.height();
        out.emplace_back(box.x() * width, (1.0 - maxY) * height, box.width() * width, box.height() * height);
    }
    return out;
}

std::vector<Detection> detect(const QImage& image, const RectangleDetector& detector)
{
    const std::optional<GrayBitmap> gray = grayBitmap(image);
    if (!gray)
        return {};
    return detect(image, *gray, detector);
}

std::vector<Detection> detect(const QImage& image, const GrayBitmap& gray, const RectangleDetector& detector)
{
    const int width = gray.width;
    const int height = gray.height;

    EdgeMaps maps = edgeMaps(gray, 16);
    LineSet lines = LineSet::make(width, height, maps);
    std::vector<CompactCandidate> candidates = compactCandidates(lines, width, height);
    if (candidates.empty()) {
        // The lower threshold is tried only when the first pass finds no candidate at all.
        maps = edgeMaps(gray, 8);
        lines = LineSet::make(width, height, maps);
        candidates = compactCandidates(lines, width, height);
        if (candidates.empty())
            return {};
    }

    // Mean support, highest first; equal means keep the order found.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CompactCandidate& a, const CompactCandidate& b) { return a.mean > b.mean; });

    const std::vector<QRectF> rectangles = visionRectangles(image, detector);
    const std::size_t checked = std::min<std::size_t>(kTitleBarCandidates, candidates.size());
    // Each of the four edges must lie within 2% of the larger side. For 2560x1440 that is 51.2
    // pixels.
    const double tolerance = 0.02 * double(std::max(width, height));
    std::vector<bool> titleBar(checked, false);
    std::vector<bool> vision(checked, false);
    for (std::size_t i = 0; i < checked; ++i) {
        const IntRect r = lines.rect(candidates[i]);
        titleBar[i] = detectTitleBarButtons(r.toRectF(), gray);
        for (const QRectF& v : rectangles) {
            const QRectF f = r.toRectF();
            if (std::abs(f.left() - v.left()) <= tolerance && std::abs(f.top() - v.top()) <= tolerance
                && std::abs((f.x() + f.width()) - (v.x() + v.width())) <= tolerance
                && std::abs((f.y() + f.height()) - (v.y() + v.height())) <= tolerance) {
                vision[i] = true;
                break;
            }
        }
    }

    // Score order: only the checked candidates can differ from their mean, so sort those and merge
    // them into the rest, which is already in mean order. On equal scores a candidate matching a
    // detected rectangle goes first, and otherwise the earlier candidate stays first.
    const auto score = [&](std::size_t i) {
        // Title-bar buttons add 0.25 to the mean, and only checked candidates can get them.
        return candidates[i].mean + ((i < checked && titleBar[i]) ? 0.25 : 0.0);
    };
    const auto matches = [&](std::size_t i) { return i < checked && vision[i]; };
    const auto before = [&](std::size_t a, std::size_t b) {
        const double sa = score(a);
        const double sb = score(b);
        if (sa != sb)
            return sa > sb;
        // On equal scores, a candidate matching a detected rectangle wins. Otherwise stable_sort
        // and the merge keep the earlier one.
        return matches(a) && !matches(b);
    };
    std::vector<std::size_t> head(checked);
    std::iota(head.begin(), head.end(), std::size_t(0));
    std::stable_sort(head.begin(), head.end(), before);
    std::vector<std::size_t> order;
    order.reserve(candidates.size());
    {
        std::size_t h = 0;
        std::size_t rest = checked;
        // A two-way merge: the unchecked rest is already in mean order and never matches a
        // rectangle. On ties the checked candidate goes first.
        while (h < head.size() && rest < candidates.size()) {
            if (before(rest, head[h]))
                order.push_back(rest++);
            else
                order.push_back(head[h++]);
        }
        while (h < head.size())
            order.push_back(head[h++]);
        while (rest < candidates.size())
            order.push_back(rest++);
    }

    // suppress works on positions in `order`, which are mapped back to candidate indices below.
    const std::vector<std::size_t> keptPositions = suppress(
        order.size(), [&](std::size_t i) { return lines.rect(candidates[order[i]]); },
        [&](std::size_t i) { return lines.smallestSupport(candidates[order[i]]) >= 0.75; },
        [&](std::size_t i) { return lines.intervalIds(candidates[order[i]]); }, lines.xIntervals(), lines.yIntervals());
    std::vector<std::size_t> kept;
    kept.reserve(keptPositions.size());
    for (std::size_t p : keptPositions)
        kept.push_back(order[p]);

    // Largest area first, and equal areas keep score order.
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
        return lines.rect(candidates[a]).area() > lines.rect(candidates[b]).area();
    });

    std::vector<IntRect> frames;
    frames.reserve(kept.size());
    for (std::size_t k : kept)
        frames.push_back(lines.rect(candidates[k]));
    // covered[i] belongs to frames[i], in this area order.
    const std::vector<bool> covered = coveredFlags(frames, width, height, lines);

    std::vector<Detection> detections;
    detections.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const IntRect& f = frames[i];
        Detection d;
        d.frame = f.toRectF();
        d.isCovered = covered[i];
        // Tested against all kept frames, the frame itself included.
        d.isEnclosed = enclosedBy(f, frames);
        d.isFullyDrawn = lines.smallestSupport(candidates[kept[i]]) >= 0.75;
        // Candidates past the checked count are never flagged as having title-bar buttons.
        d.hasTitleBarButtons = kept[i] < checked && titleBar[kept[i]];
        detections.push_back(d);
    }
    return detections;
}

} // namespace quillfern::WindowDetector
