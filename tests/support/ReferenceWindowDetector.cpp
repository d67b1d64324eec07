/*
 * Finds window-like rectangles in a screenshot and measures the drop shadow around each one.
 * detectWindows drives it: detect turns the image gray, builds edge maps (retrying with a lower
 * threshold when nothing is found), pairs strong edge lines into candidate frames, scores and
 * prunes them, and flags each survivor as covered, enclosed, fully drawn or carrying title-bar
 * buttons. margins then reads each snapped frame's four sides through readSide, profileOf and scan
 * and turns those readings into a shadow margin. The functions share no state; each call works
 * only from the gray bitmap, edge maps and frames passed in.
 */
#include "support/ReferenceWindowDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stack>

// Deliberately plain: every step recomputes what it needs, in the order described for the
// detector, so that it can be read side by side with the description.

namespace quillfern::reference {

using WindowDetector::Blob;
using WindowDetector::Candidate;
using WindowDetector::Detection;
using WindowDetector::EdgeMaps;
using WindowDetector::GrayBitmap;
using WindowShadow::Side;
using WindowShadow::SideReading;

namespace {

double minX(const QRectF& r) { return r.x(); }
double minY(const QRectF& r) { return r.y(); }
double maxX(const QRectF& r) { return r.x() + r.width(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }

bool rectEqual(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Containment includes shared edges, so a rectangle contains itself.
bool rectContains(const QRectF& outer, const QRectF& inner)
{
    return minX(outer) <= minX(inner) && minY(outer) <= minY(inner) && maxX(inner) <= maxX(outer)
        && maxY(inner) <= maxY(outer);
}

// Uses strict comparisons, so rectangles that only touch along an edge do not intersect.
bool rectIntersects(const QRectF& a, const QRectF& b)
{
    return std::max(minX(a), minX(b)) < std::min(maxX(a), maxX(b)) && std::max(minY(a), minY(b)) < std::min(maxY(a), maxY(b));
}

// Disjoint or merely touching rectangles give 0.
double intersectionArea(const QRectF& a, const QRectF& b)
{
    const double w = std::min(maxX(a), maxX(b)) - std::max(minX(a), minX(b));
    const double h = std::min(maxY(a), maxY(b)) - std::max(minY(a), minY(b));
    if (w <= 0 || h <= 0)
        return 0;
    return w * h;
}

double area(const QRectF& r) { return r.width() * r.height(); }

// The bitmap is row-major with one byte per pixel and no bounds check, so callers keep x in [0,
// width) and y in [0, height).
int pixel(const GrayBitmap& g, int x, int y) { return g.bytes[std::size_t(y) * std::size_t(g.width) + std::size_t(x)]; }

// prefix[b] - prefix[a] counts the rows in [a, b) that have a vertical edge within two columns of
// x; the window is clipped to columns 1..W-2, the only ones edgeMaps can mark, so x = 0 looks at
// columns 1 and 2.
std::vector<int> supportPrefixOfColumn(int x, const EdgeMaps& maps)
{
    const int W = maps.width;
    const int H = maps.height;
    std::vector<int> prefix(std::size_t(H) + 1);
    prefix[0] = 0;
    for (int r = 0; r < H; ++r) {
        bool any = false;
        for (int c = std::max(x - 2, 1); c <= std::min(x + 2, W - 2); ++c)
            if (maps.verticalEdges[std::size_t(r) * std::size_t(W) + std::size_t(c)] == 1)
                any = true;
        prefix[std::size_t(r) + 1] = prefix[std::size_t(r)] + (any ? 1 : 0);
    }
    return prefix;
}

// Row counterpart of supportPrefixOfColumn: prefix[b] - prefix[a] counts the columns in [a, b)
// with a horizontal edge within two rows of y.
std::vector<int> supportPrefixOfRow(int y, const EdgeMaps& maps)
{
    const int W = maps.width;
    const int H = maps.height;
    std::vector<int> prefix(std::size_t(W) + 1);
    prefix[0] = 0;
    for (int c = 0; c < W; ++c) {
        bool any = false;
        for (int r = std::max(y - 2, 1); r <= std::min(y + 2, H - 2); ++r)
            if (maps.horizontalEdges[std::size_t(r) * std::size_t(W) + std::size_t(c)] == 1)
                any = true;
        prefix[std::size_t(c) + 1] = prefix[std::size_t(c)] + (any ? 1 : 0);
    }
    return prefix;
}

double mean4(const std::array<double, 4>& s) { return (s[0] + s[1] + s[2] + s[3]) / 4.0; }

// Mean side support plus a 0.25 bonus for title-bar buttons; supports 1, 1, 0.8 and 0.6 score
// 0.85, or 1.1 with buttons.
double scoreOf(const Candidate& c) { return mean4(c.support) + (c.hasTitleBarButtons ? 0.25 : 0.0); }

double smallest4(const std::array<double, 4>& s) { return std::min({ s[0], s[1], s[2], s[3] }); }

// Bounds are inclusive, so a blob spanning x 10..21 is 12 wide; a 12×12 blob of 110 pixels has
// ratio 1 and fill 0.76 and passes.
bool isButtonShaped(const Blob& b)
{
    const double bw = b.maxX - b.minX + 1;
    const double bh = b.maxY - b.minY + 1;
    const double ratio = bw / bh;
    const double fill = double(b.count) / (bw * bh);
    return 0.7 <= ratio && ratio <= 1.45 && 0.55 <= fill && fill <= 0.96;
}

// Takes the blobs by value so sorting by left edge does not reorder the caller's list; each triple
// i<j<k is then tested left to right. The check is cubic in the blob count, which
// detectTitleBarButtons keeps at 41 or fewer. Example: three 12-wide blobs at one height, centred
// at x 10, 30 and 50, give gaps of 20 and 20, both above 10.8 and with ratio 1, so the row is
// found.
bool hasButtonRow(std::vector<Blob> blobs)
{
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) { return a.minX < b.minX; });
    const std::size_t n = blobs.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                const Blob& a = blobs[i];
                const Blob& b = blobs[j];
                const Blob& c = blobs[k];
                const double wi = a.maxX - a.minX + 1;
                const double wj = b.maxX - b.minX + 1;
                const double wk = c.maxX - c.minX + 1;
                const double maxW = std::max({ wi, wj, wk });
                const double minW = std::min({ wi, wj, wk });
                if (!(maxW / minW < 1.3))
                    continue;
                const double yi = (a.minY + a.maxY) / 2.0;
                const double yj = (b.minY + b.maxY) / 2.0;
                const double yk = (c.minY + c.maxY) / 2.0;
                if (!((std::max({ yi, yj, yk }) - std::min({ yi, yj, yk })) < 0.4 * maxW))
                    continue;
                const double gap1 = (b.minX + b.maxX) / 2.0 - (a.minX + a.maxX) / 2.0;
                const double gap2 = (c.minX + c.maxX) / 2.0 - (b.minX + b.maxX) / 2.0;
                if (!(gap1 > 0.9 * maxW && gap2 > 0.9 * maxW))
                    continue;
                if (!(std::max(gap1, gap2) / std::min(gap1, gap2) < 1.3))
                    continue;
                return true;
            }
    return false;
}

// A throwing detector yields no rectangles, so detection goes on without rectangle matches.
std::vector<QRectF> rectanglesOf(const QImage& image, const RectangleDetector& detector)
{
    std::vector<QRectF> boxes;
    try {
        boxes = detector.detectRectangles(image, RectangleDetector::Request {});
    } catch (...) {
        return {};
    }
    std::vector<QRectF> out;
    const double W = image.width();
    const double H = image.height();
    for (const QRectF& box : boxes)
        out.push_back(QRectF(box.x() * W, (1 - (box.y() + box.height())) * H, box.width() * W, box.height() * H));
    return out;
}

// Pixels between the frame's given side and the image border on that side.
int room(Side side, const QRect& f, int W, int H)
{
    switch (side) {
    case Side::left:
        return f.x();
    case Side::top:
        return f.y();
    case Side::right:
        return W - (f.x() + f.width());
    case Side::bottom:
        return H - (f.y() + f.height());
    }
    return 0;
}

// Returns one value per depth k, for the pixel k+1 steps outside the side, taken as the
// interquartile mean over positions along the middle 84% of the side, starting 8% in. If any
// sample falls outside the bitmap the whole profile is empty.
std::optional<std::vector<double>> profileOf(Side side, const QRect& f, const GrayBitmap& g, int d)
{
    const bool leftOrRight = side == Side::left || side == Side::right;
    const int L = leftOrRight ? f.height() : f.width();
    const int origin = leftOrRight ? f.y() : f.x();
    const int a = origin + int(L * 0.08);
    const int c = int(L * 0.84);
    // Sides shorter than 29 pixels give fewer than 24 positions and no profile.
    if (c < 24)
        return std::nullopt;
    // The step is c/512 rounded down, at least 1: a 2000-pixel side gives c = 1680, step 3 and 560
    // positions.
    const int s = std::max(c, 512) / 512;
    std::vector<int> positions;
    for (int o = 0; o < c; o += s)
        positions.push_back(a + o);
    std::vector<std::vector<int>> lines;
    for (int position : positions) {
        std::vector<int> values;
        for (int k = 0; k < d; ++k) {
            int x = 0;
            int y = 0;
            switch (side) {
            case Side::left:
                x = f.x() - 1 - k;
                y = position;
                break;
            case Side::right:
                x = f.x() + f.width() + k;
                y = position;
                break;
            case Side::top:
                x = position;
                y = f.y() - 1 - k;
                break;
            case Side::bottom:
                x = position;
                y = f.y() + f.height() + k;
                break;
            }
            if (x < 0 || y < 0 || x >= g.width || y >= g.height)
                return std::nullopt;
            values.push_back(pixel(g, x, y));
        }
        lines.push_back(values);
    }
    std::vector<double> out;
    const std::size_t n = lines.size();
    for (int k = 0; k < d; ++k) {
        std::vector<double> column;
        for (const auto& line : lines)
            column.push_back(line[std::size_t(k)]);
        std::sort(column.begin(), column.end());
        // With n = 560 the mean covers sorted indices 140..419; with one or two positions it takes
        // just the lowest value.
        const std::size_t from = n / 4;
        const std::size_t to = std::max(3 * n / 4, n / 4 + 1);
        double sum = 0;
        for (std::size_t i = from; i < to; ++i)
            sum += column[i];
        out.push_back(sum / double(to - from));
    }
    return out;
}

// Takes a copy so sorting leaves the caller's values alone; an even count averages the two middle
// values.
std::optional<double> medianOf(std::vector<double> v)
{
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    if (v.size() % 2 == 1)
        return v[v.size() / 2];
    return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// Median absolute deviation scaled by 1.4826, which matches the standard deviation for normally
// distributed values; returns 0 for no values.
double sigmaOf(const std::vector<double>& v)
{
    const auto m = medianOf(v);
    if (!m)
        return 0;
    std::vector<double> dev;
    for (double x : v)
        dev.push_back(std::abs(x - *m));
    return 1.4826 * *medianOf(dev);
}

// Index 0 of the profile is the pixel nearest the frame. For each i a least-squares line is fitted
// to p[i+4..i+19] and extrapolated back to i; r[i] is that prediction minus p[i], so r[i] is
// positive where the pixel is darker than the farther trend. The second value returned is r[1],
// which readSide uses.
std::pair<SideReading, double> scan(const std::vector<double>& p)
{
    const int n = int(p.size());
    // Needs at least 34 samples, so m is at least 14 and the noise window r[m/2..m] has at least
    // eight values.
    if (n < 34)
        return { SideReading::unreadable(), 0 };
    const int m = n - 20;
    std::vector<double> r;
    for (int i = 0; i <= m; ++i) {
        const double meanX = i + 11.5;
        double sum = 0;
        for (int x = i + 4; x <= i + 19; ++x)
            sum += p[std::size_t(x)];
        const double meanP = sum / 16.0;
        double sxy = 0;
        for (int x = i + 4; x <= i + 19; ++x)
            sxy += (x - meanX) * (p[std::size_t(x)] - meanP);
        // 340 is the sum of squared distances of 16 consecutive integers from their mean, so slope
        // is the least-squares slope; an exactly linear profile leaves every residual at 0.
        const double slope = sxy / 340.0;
        r.push_back(meanP + slope * (i - meanX) - p[std::size_t(i)]);
    }
    const double r1 = r[1];
    // Noise is estimated on the outer half of the residuals; tau is at least 0.5 and otherwise
    // three noise sigmas.
    const double sigma = sigmaOf(std::vector<double>(r.begin() + m / 2, r.begin() + m + 1));
    double tau;
    if (sigma <= 0.05) {
        tau = 0.5;
    } else {
        tau = 3 * sigma;
        if (tau < 0.5)
            tau = 0.5;
    }
    // When 3σ reaches 6 the side is too noisy to read.
    if (3 * sigma >= 6.0)
        return { SideReading::unreadable(), r1 };
    // Walks from the outermost residual inward for the first pair of consecutive residuals at or
    // above tau. Such a run is a shadow reaching depth j+1 only if the residual eight steps nearer
    // the frame (index 1 at least) still keeps 80% of r[j]; otherwise the walk skips past the run
    // and carries on inward. A run reaching index 2 means clear.
    int j = m;
    while (j >= 2) {
        if (r[std::size_t(j)] >= tau && r[std::size_t(j - 1)] >= tau) {
            if (r[std::size_t(std::max(j - 8, 1))] >= 0.8 * r[std::size_t(j)])
                return { SideReading::shadow(j + 1, false), r1 };
            bool reachedTwo = false;
            while (r[std::size_t(j)] >= tau) {
                if (j == 2) {
                    reachedTwo = true;
                    break;
                }
                j -= 1;
            }
            if (reachedTwo)
                return { SideReading::clear(), r1 };
            // j is now the first index below the run
        } else {
            j -= 1;
        }
    }
    return { SideReading::clear(), r1 };
}

double sideFactor(Side side)
{
    // Top shadows are counted at 0.69 and bottom at 1.27 of the left and right size; for base 20
    // that gives top 14 and bottom 25.
    return side == Side::top ? 0.69 : side == Side::bottom ? 1.27 : 1.0;
}

} // namespace

// A pixel is an edge when its two neighbours across it differ by more than T; for T = 16,
// neighbours of 100 and 120 mark a vertical edge. The one-pixel border is never marked.
// columnCounts and rowCounts count the marks per column and per row.
EdgeMaps edgeMaps(const GrayBitmap& gray, int T)
{
    const int W = gray.width;
    const int H = gray.height;
    EdgeMaps maps;
    maps.width = W;
    maps.height = H;
    maps.verticalEdges.assign(std::size_t(W) * std::size_t(H), 0);
    maps.horizontalEdges.assign(std::size_t(W) * std::size_t(H), 0);
    maps.columnCounts.assign(std::size_t(W), 0);
    maps.rowCounts.assign(std::size_t(H), 0);
    for (int y = 1; y <= H - 2; ++y)
        for (int x = 1; x <= W - 2; ++x) {
            if (std::abs(pixel(gray, x + 1, y) - pixel(gray, x - 1, y)) > T) {
                maps.verticalEdges[std::size_t(y) * std::size_t(W) + std::size_t(x)] = 1;
                maps.columnCounts[std::size_t(x)] += 1;
            }
            if (std::abs(pixel(gray, x, y + 1) - pixel(gray, x, y - 1)) > T) {
                maps.horizontalEdges[std::size_t(y) * std::size_t(W) + std::size_t(x)] = 1;
                maps.rowCounts[std::size_t(y)] += 1;
            }
        }
    return maps;
}

// c holds edge counts along one axis, L is the length across it and n the number of entries. Peaks
// need at least 4% of L (40 for L = 1000) and no smaller value than either neighbour. The stable
// sort ranks them by count while keeping equal counts in index order. A peak within 5 of a kept
// one is dropped, up to 56 kept, and the result comes back in ascending order.
std::vector<int> linePositions(const std::vector<int>& c, int L, int n)
{
    const int t = int(L * 0.04);
    std::vector<int> peaks;
    for (int i = 3; i <= n - 4; ++i)
        if (c[std::size_t(i)] >= t && c[std::size_t(i)] >= c[std::size_t(i - 1)] && c[std::size_t(i)] >= c[std::size_t(i + 1)])
            peaks.push_back(i);
    std::stable_sort(peaks.begin(), peaks.end(), [&](int a, int b) { return c[std::size_t(a)] > c[std::size_t(b)]; });
    std::vector<int> kept;
    for (int p : peaks) {
        bool near = false;
        for (int k : kept)
            if (std::abs(p - k) <= 5)
                near = true;
        if (!near)
            kept.push_back(p);
        if (kept.size() == 56)
            break;
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Every pair of vertical lines is combined with every pair of horizontal lines. A frame needs the
// minimum size, an aspect ratio strictly between 0.2 and 6, and side supports (the fraction of
// each side backed by edges) with at least three at 0.75 and none below 0.35.
std::vector<Candidate> findCandidates(int W, int H, const EdgeMaps& maps)
{
    const std::vector<int> X = reference::linePositions(maps.columnCounts, H, W);
    const std::vector<int> Y = reference::linePositions(maps.rowCounts, W, H);
    if (X.size() < 2 || Y.size() < 2)
        return {};
    std::vector<std::vector<int>> px;
    for (int x : X)
        px.push_back(supportPrefixOfColumn(x, maps));
    std::vector<std::vector<int>> py;
    for (int y : Y)
        py.push_back(supportPrefixOfRow(y, maps));
    // Below 1440 by 1200 pixels the minimum is 120 by 100; at 1920 wide it is 160.
    const int minW = W < 1440 ? 120 : W / 12;
    const int minH = H < 1200 ? 100 : H / 12;
    std::vector<Candidate> out;
    for (std::size_t i = 0; i < X.size(); ++i)
        for (std::size_t j = i + 1; j < X.size(); ++j) {
            const int x1 = X[i];
            const int x2 = X[j];
            const int w = x2 - x1;
            if (w < minW)
                continue;
            for (std::size_t k = 0; k < Y.size(); ++k)
                for (std::size_t l = k + 1; l < Y.size(); ++l) {
                    const int y1 = Y[k];
                    const int y2 = Y[l];
                    const int h = y2 - y1;
                    if (h < minH)
                        continue;
                    const double ratio = double(w) / double(h);
                    if (ratio <= 0.2 || ratio >= 6.0)
                        continue;
                    const double left = double(px[i][std::size_t(y2)] - px[i][std::size_t(y1)]) / double(h);
                    const double right = double(px[j][std::size_t(y2)] - px[j][std::size_t(y1)]) / double(h);
                    const double top = double(py[k][std::size_t(x2)] - py[k][std::size_t(x1)]) / double(w);
                    const double bottom = double(py[l][std::size_t(x2)] - py[l][std::size_t(x1)]) / double(w);
                    int strong = 0;
                    for (double s : { left, right, top, bottom })
                        if (s >= 0.75)
                            ++strong;
                    if (strong >= 3 && std::min({ left, right, top, bottom }) >= 0.35) {
                        Candidate c;
                        c.support = { left, right, top, bottom };
                        c.frame = QRectF(x1, y1, w, h);
                        out.push_back(c);
                    }
                }
        }
    return out;
}

// Searches the frame's top-left strip, min(w/2, 320) wide and h/3 tall, or 170 tall above 512; an
// 800×600 frame gives a 320×170 strip. The strip has to lie inside the bitmap.
bool detectTitleBarButtons(const QRectF& frame, const GrayBitmap& gray)
{
    const int x0 = int(frame.x());
    const int y0 = int(frame.y());
    const int w = int(frame.width());
    const int h = int(frame.height());
    const int rw = std::min(w / 2, 320);
    if (w < 122)
        return false;
    const int rh = h <= 512 ? h / 3 : 170;
    if (x0 < 0 || y0 < 0 || x0 + rw > gray.width || y0 + rh > gray.height)
        return false;
    std::vector<int> bins(256, 0);
    for (int y = y0; y < y0 + rh; ++y)
        for (int x = x0; x < x0 + rw; ++x)
            bins[std::size_t(pixel(gray, x, y))] += 1;
    // The background is the most frequent gray level, with the lowest level winning ties.
    int bg = 0;
    for (int v = 0; v < 256; ++v)
        if (bins[std::size_t(v)] > bins[std::size_t(bg)])
            bg = v;
    std::vector<std::vector<bool>> visited(std::size_t(rh), std::vector<bool>(std::size_t(rw), false));
    std::vector<Blob> blobs;
    for (int y = y0; y < y0 + rh; ++y)
        for (int x = x0; x < x0 + rw; ++x) {
            // Pixels within 12 levels of the background are skipped; the rest are grouped into
            // 4-connected blobs with an explicit stack.
            if (visited[std::size_t(y - y0)][std::size_t(x - x0)] || std::abs(pixel(gray, x, y) - bg) < 13)
                continue;
            Blob blob { x, y, x, y, 0 };
            std::stack<std::pair<int, int>> todo;
            visited[std::size_t(y - y0)][std::size_t(x - x0)] = true;
            todo.push({ x, y });
            while (!todo.empty()) {
                const auto [px, py] = todo.top();
                todo.pop();
                blob.count += 1;
                blob.minX = std::min(blob.minX, px);
                blob.minY = std::min(blob.minY, py);
                blob.maxX = std::max(blob.maxX, px);
                blob.maxY = std::max(blob.maxY, py);
                const int nx[4] = { px + 1, px - 1, px, px };
                const int ny[4] = { py, py, py + 1, py - 1 };
                for (int q = 0; q < 4; ++q) {
                    if (nx[q] < x0 || nx[q] >= x0 + rw || ny[q] < y0 || ny[q] >= y0 + rh)
                        continue;
                    if (visited[std::size_t(ny[q] - y0)][std::size_t(nx[q] - x0)])
                        continue;
                    if (std::abs(pixel(gray, nx[q], ny[q]) - bg) < 13)
                        continue;
                    visited[std::size_t(ny[q] - y0)][std::size_t(nx[q] - x0)] = true;
                    todo.push({ nx[q], ny[q] });
                }
            }
            if (blob.count >= 40 && blob.count <= 6000 && isButtonShaped(blob))
                blobs.push_back(blob);
            // Once 41 blobs qualify the row test runs at once, which bounds its cubic cost.
            if (blobs.size() >= 41)
                return reference::hasButtonRow(blobs);
        }
    return reference::hasButtonRow(blobs);
}

// Runs greedily in input order, which detect sets to best score first. A candidate whose IoU with
// a kept frame exceeds 0.45 is dropped, unless it contains that frame and all four of its supports
// reach 0.75, in which case it takes that frame's slot. Example: a kept 100×100 frame and a
// 100×120 one at the same origin have IoU 10000/12000 ≈ 0.83, so the taller one replaces it only
// if fully supported.
std::vector<Candidate> suppressOverlaps(const std::vector<Candidate>& inScoreOrder)
{
    std::vector<Candidate> kept;
    for (const Candidate& c : inScoreOrder) {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const Candidate& k = kept[i];
            if (!rectIntersects(k.frame, c.frame))
                continue;
            const double inter = intersectionArea(k.frame, c.frame);
            const double U = area(k.frame) + area(c.frame) - inter;
            if (U > 0 && inter / U > 0.45) {
                found = i;
                break;
            }
        }
        if (!found)
            kept.push_back(c);
        else if (rectContains(c.frame, kept[*found].frame) && smallest4(c.support) >= 0.75)
            kept[*found] = c;
    }
    return kept;
}

// Fraction of A's edges lying inside B, shrunk by 8 pixels on each side, that show as edges,
// counting only runs of at least 16 consecutive supported pixels. Gives no value when the shrunk B
// is empty or fewer than 24 pixels were examined.
std::optional<double> edgeVisibility(const QRectF& A, const QRectF& B, const EdgeMaps& maps)
{
    const int W = maps.width;
    const int H = maps.height;
    const QRectF inner(B.x() + 8, B.y() + 8, B.width() - 16, B.height() - 16);
    if (inner.width() <= 0 || inner.height() <= 0)
        return std::nullopt;
    long long visible = 0;
    long long total = 0;
    const auto runsOver = [](const std::vector<int>& prefix, int from, int to) {
        long long sum = 0;
        int run = 0;
        for (int r = from; r < to; ++r) {
            if (prefix[std::size_t(r) + 1] > prefix[std::size_t(r)]) {
                ++run;
            } else {
                if (run >= 16)
                    sum += run;
                run = 0;
            }
        }
        if (run >= 16)
            sum += run;
        return sum;
    };
    for (double ex : { minX(A), maxX(A) }) {
        const int x = int(ex);
        if (!(minX(inner) < x && x < maxX(inner)) || x < 1 || x >= W - 1)
            continue;
        const int ys = int(std::max(minY(A), minY(inner)));
        const int ye = int(std::min(maxY(A), maxY(inner)));
        if (ys >= ye)
            continue;
        visible += runsOver(supportPrefixOfColumn(x, maps), ys, ye);
        total += ye - ys;
    }
    for (double ey : { minY(A), maxY(A) }) {
        const int y = int(ey);
        if (!(minY(inner) < y && y < maxY(inner)) || y < 1 || y >= H - 1)
            continue;
        const int xs = int(std::max(minX(A), minX(inner)));
        const int xe = int(std::min(maxX(A), maxX(inner)));
        if (xs >= xe)
            continue;
        visible += runsOver(supportPrefixOfRow(y, maps), xs, xe);
        total += xe - xs;
    }
    if (total < 24)
        return std::nullopt;
    return double(visible) / double(total);
}

std::vector<Detection> detect(const QImage& image, const RectangleDetector& rectangles)
{
    const std::optional<GrayBitmap> gray = WindowDetector::grayBitmap(image);
    if (!gray)
        return {};
    const int W = gray->width;
    const int H = gray->height;
    EdgeMaps maps = reference::edgeMaps(*gray, 16);
    std::vector<Candidate> candidates = reference::findCandidates(W, H, maps);
    // Retries at the lower threshold and keeps those maps, so edgeVisibility later reads the same
    // edges that produced the candidates.
    if (candidates.empty()) {
        maps = reference::edgeMaps(*gray, 8);
        candidates = reference::findCandidates(W, H, maps);
        if (candidates.empty())
            return {};
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return mean4(a.support) > mean4(b.support); });
    const std::vector<QRectF> rects = rectanglesOf(image, rectangles);
    const double near = 0.02 * std::max(W, H);
    // Only the 24 best candidates by mean support get button detection and rectangle matching;
    // near is 2% of the larger side, 38.4 pixels at 1920.
    for (std::size_t i = 0; i < candidates.size() && i < 24; ++i) {
        Candidate& c = candidates[i];
        c.hasTitleBarButtons = reference::detectTitleBarButtons(c.frame, *gray);
        for (const QRectF& r : rects)
            if (std::abs(minX(c.frame) - minX(r)) <= near && std::abs(minY(c.frame) - minY(r)) <= near
                && std::abs(maxX(c.frame) - maxX(r)) <= near && std::abs(maxY(c.frame) - maxY(r)) <= near)
                c.matchesVisionRectangle = true;
    }
    // Ties in score prefer a candidate that matches a detector rectangle.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (scoreOf(a) != scoreOf(b))
            return scoreOf(a) > scoreOf(b);
        return a.matchesVisionRectangle && !b.matchesVisionRectangle;
    });
    std::vector<Candidate> kept = reference::suppressOverlaps(candidates);
    // Largest frames are reported first.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return area(a.frame) > area(b.frame); });

    std::vector<Detection> out;
    for (const Candidate& k : kept) {
        std::vector<QRectF> others;
        // Any frame equal to k is left out, duplicates included.
        for (const Candidate& o : kept)
            if (!rectEqual(o.frame, k.frame))
                others.push_back(o.frame);
        Detection d;
        d.frame = k.frame;
        for (const QRectF& o : others) {
            // Only partial overlaps are tested; nested or disjoint pairs cannot mark covering.
            if (!rectIntersects(o, k.frame) || rectContains(k.frame, o) || rectContains(o, k.frame))
                continue;
            const auto a = reference::edgeVisibility(k.frame, o, maps);
            const auto b = reference::edgeVisibility(o, k.frame, maps);
            // k counts as covered when o's edges run across k's interior at least 0.25 more than
            // k's edges run across o's.
            if (a && b && *b - *a >= 0.25) {
                d.isCovered = true;
                break;
            }
        }
        // Enclosed means some other frame, grown by 4 pixels on each side, contains k.
        for (const QRectF& o : others)
            if (rectContains(QRectF(o.x() - 4, o.y() - 4, o.width() + 8, o.height() + 8), k.frame))
                d.isEnclosed = true;
        d.isFullyDrawn = smallest4(k.support) >= 0.75;
        d.hasTitleBarButtons = k.hasTitleBarButtons;
        out.push_back(d);
    }
    return out;
}

std::optional<std::vector<double>> profile(Side side, const QRect& frame, const GrayBitmap& gray, int depth)
{
    return profileOf(side, frame, gray, depth);
}

// Reads one side in up to three passes, each at most double the depth of the one before and never
// more than the room to the image edge. A clear result stands when the whole room was scanned or
// r[1] is at most 2, and a shadow stands when it reaches at most 40% of the depth; otherwise the
// next pass looks deeper. At the room limit a shadow within 4 pixels of the depth is marked
// clipped. Example: on a 1000×800 image with 300 pixels of room the depths are 120, 240 and 300.
SideReading readSide(Side side, const QRect& f, const GrayBitmap& g)
{
    const int rm = room(side, f, g.width, g.height);
    const int c = std::clamp(int(std::round(std::min(g.width, g.height) * 0.15)), 60, 320);
    const int d1 = std::min(rm, c);
    if (d1 < 14)
        return SideReading::unreadable();

    const auto p1 = profileOf(side, f, g, d1);
    if (!p1)
        return SideReading::unreadable();
    auto [reading1, r1] = scan(*p1);
    if (reading1.kind == SideReading::Kind::unreadable)
        return reading1;
    if (reading1.kind == SideReading::Kind::clear) {
        if (d1 == rm || r1 <= 2.0)
            return SideReading::clear();
    } else {
        const int e = reading1.extent;
        if (e <= 0.4 * d1)
            return SideReading::shadow(e, false);
        if (d1 == rm)
            return SideReading::shadow(e, e >= d1 - 4);
    }
    const SideReading afterPass1 = reading1.kind == SideReading::Kind::clear ? SideReading::clear()
                                                                             : SideReading::shadow(reading1.extent, false);

    const int d2 = std::min(2 * d1, rm);
    const auto p2 = profileOf(side, f, g, d2);
    // A later pass whose profile fails falls back to the previous pass's reading.
    if (!p2)
        return afterPass1;
    auto [reading2, r1b] = scan(*p2);
    if (reading2.kind == SideReading::Kind::unreadable)
        return reading2;
    if (reading2.kind == SideReading::Kind::clear) {
        if (d2 == rm || r1b <= 2.0)
            return SideReading::clear();
    } else {
        const int e = reading2.extent;
        if (e <= 0.4 * d2)
            return SideReading::shadow(e, false);
        if (d2 == rm)
            return SideReading::shadow(e, e >= d2 - 4);
    }
    const SideReading afterPass2 = reading2.kind == SideReading::Kind::clear ? SideReading::clear()
                                                                             : SideReading::shadow(reading2.extent, false);

    const int d3 = std::min(2 * d2, rm);
    const auto p3 = profileOf(side, f, g, d3);
    if (!p3)
        return afterPass2;
    auto [reading3, r1c] = scan(*p3);
    (void)r1c;
    // After the last pass a clear or unreadable reading is returned as is.
    if (reading3.kind != SideReading::Kind::shadow)
        return reading3;
    const int e = reading3.extent;
    if (e <= 0.4 * d3)
        return SideReading::shadow(e, false);
    if (d3 == rm)
        return SideReading::shadow(e, e >= d3 - 4);
    return SideReading::shadow(e, false);
}

// Snaps the frame outward to whole pixels and clips it to the bitmap, then reads all four sides.
// Only unclipped shadows count as measurements, divided by sideFactor; values outside half to
// double their median are dropped. Example: extents left 20, top 14, right 20, bottom 26 normalise
// to 20, 20.29, 20, 20.47 with median 20.145, giving left 20, top 14, right 20, bottom 26.
WindowShadowMargin margin(const QRectF& frame, const GrayBitmap& g, std::optional<double> scale)
{
    const int W = g.width;
    const int H = g.height;
    const double x1 = std::max(std::floor(frame.x()), 0.0);
    const double y1 = std::max(std::floor(frame.y()), 0.0);
    const double x2 = std::min(std::ceil(frame.x() + frame.width()), double(W));
    const double y2 = std::min(std::ceil(frame.y() + frame.height()), double(H));
    if (x2 - x1 < 32 || y2 - y1 < 32)
        return WindowShadowMargin { 0, 0, 0, 0, WindowShadowMargin::Source::none };
    const QRect f(int(x1), int(y1), int(x2 - x1), int(y2 - y1));

    const Side sides[4] = { Side::left, Side::top, Side::right, Side::bottom };
    SideReading readings[4];
    for (int i = 0; i < 4; ++i)
        readings[i] = reference::readSide(sides[i], f, g);
    double value[4];
    bool excluded[4];
    for (int i = 0; i < 4; ++i) {
        if (readings[i].kind == SideReading::Kind::shadow && !readings[i].clipped) {
            value[i] = readings[i].extent / sideFactor(sides[i]);
            excluded[i] = false;
        } else {
            value[i] = 0;
            excluded[i] = true;
        }
    }
    std::vector<double> included;
    for (int i = 0; i < 4; ++i)
        if (!excluded[i])
            included.push_back(value[i]);
    const auto med1 = medianOf(included);
    if (med1)
        for (int i = 0; i < 4; ++i)
            if (!excluded[i] && (value[i] < 0.5 * *med1 || value[i] > 2 * *med1)) {
                excluded[i] = true;
                value[i] = 0;
            }
    int readable = 0;
    for (int i = 0; i < 4; ++i)
        if (readings[i].kind != SideReading::Kind::unreadable)
            ++readable;
    included.clear();
    for (int i = 0; i < 4; ++i)
        if (!excluded[i])
            included.push_back(value[i]);
    const auto med2 = medianOf(included);
    WindowShadowMargin::Source source;
    double base;
    if (med2) {
        source = WindowShadowMargin::Source::measured;
        // A given scale overrides the measured base at 22.5 pixels per unit.
        base = scale ? *scale * 22.5 : *med2;
    } else if (readable >= 2) {
        return WindowShadowMargin { 0, 0, 0, 0, WindowShadowMargin::Source::none };
    } else {
        source = WindowShadowMargin::Source::estimated;
        base = scale ? *scale * 22.5 : std::min(W, H) * 0.025;
    }
    double out[4];
    for (int i = 0; i < 4; ++i) {
        // Unreadable or excluded sides take the estimate; a clear side takes it only when the base
        // was measured; an included shadow keeps the larger of estimate and extent unless a scale
        // was given. Each value is capped at the room on that side.
        const double est = std::round(base * sideFactor(sides[i]));
        double v;
        if (readings[i].kind == SideReading::Kind::unreadable)
            v = est;
        else if (readings[i].kind == SideReading::Kind::clear)
            v = source == WindowShadowMargin::Source::measured ? est : 0;
        else if (excluded[i])
            v = est;
        else
            v = scale ? est : std::max(est, double(readings[i].extent));
        out[i] = std::min(v, double(room(sides[i], f, W, H)));
    }
    if (out[0] == 0 && out[1] == 0 && out[2] == 0 && out[3] == 0)
        return WindowShadowMargin { 0, 0, 0, 0, WindowShadowMargin::Source::none };
    return WindowShadowMargin { out[0], out[1], out[2], out[3], source };
}

// Returns one margin per frame; if the gray conversion fails, every frame gets an empty margin.
std::vector<WindowShadowMargin> margins(const std::vector<QRectF>& frames, const QImage& image, std::optional<double> scale)
{
    if (frames.empty())
        return {};
    const auto gray = WindowDetector::grayBitmap(image);
    std::vector<WindowShadowMargin> out;
    for (const QRectF& f : frames)
        out.push_back(gray ? reference::margin(f, *gray, scale) : WindowShadowMargin { 0, 0, 0, 0, WindowShadowMargin::Source::none });
    return out;
}

// Frames are snapped outward to whole pixels and clipped to the image, with a negative size
// clamped to 0; detections, frames and shadows share one index.
std::vector<ImageOperations::DetectedWindow> detectWindows(const QImage& image, std::optional<double> scale,
                                                           const RectangleDetector& rectangles)
{
    const double W = image.width();
    const double H = image.height();
    const std::vector<Detection> detections = reference::detect(image, rectangles);
    std::vector<QRectF> frames;
    for (const Detection& d : detections) {
        const double x1 = std::floor(d.frame.x());
        const double y1 = std::floor(d.frame.y());
        const double x2 = std::ceil(d.frame.x() + d.frame.width());
        const double y2 = std::ceil(d.frame.y() + d.frame.height());
        const double ix1 = std::max(x1, 0.0);
        const double iy1 = std::max(y1, 0.0);
        const double ix2 = std::min(x2, W);
        const double iy2 = std::min(y2, H);
        frames.push_back(QRectF(ix1, iy1, std::max(ix2 - ix1, 0.0), std::max(iy2 - iy1, 0.0)));
    }
    const std::vector<WindowShadowMargin> shadows = reference::margins(frames, image, scale);
    std::vector<ImageOperations::DetectedWindow> out;
    for (std::size_t i = 0; i < detections.size(); ++i) {
        ImageOperations::DetectedWindow w;
        w.frame = frames[i];
        w.shadow = shadows[i];
        w.hasTitleBarButtons = detections[i].hasTitleBarButtons;
        w.isFullyDrawn = detections[i].isFullyDrawn;
        w.isCovered = detections[i].isCovered;
        w.isEnclosed = detections[i].isEnclosed;
        out.push_back(w);
    }
    return out;
}

} // namespace quillfern::reference
