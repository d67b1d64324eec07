/*
 * Renders a card's drop shadow into a cached alpha image and paints it behind the card. render
 * fills an offset rounded rectangle as coverage, blurs it with three pairs of horizontal and
 * vertical box blurs, and keeps only the part inside the ring around the card. picture rebuilds
 * that image only when the card size or pixel ratio differs from the cached one, and paint draws
 * it shifted by kMargin.
 */
#include "popup/PromptCardShadow.h"

#include "popup/PromptShadowRing.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillfern {

namespace {

// A plane of coverage values, row by row.
struct Plane {
    // Sizes are in device pixels; values holds width × height coverages, row-major.
    int width;
    int height;
    std::vector<float> values;

    float& at(int x, int y) { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Averages every run of 2 × radius + 1 values along one axis, reading zero beyond the edges.
void boxBlur(Plane& plane, int radius, bool horizontal)
{
    const int length = horizontal ? plane.width : plane.height;
    const int lines = horizontal ? plane.height : plane.width;
    const float scale = 1.0f / float(2 * radius + 1);
    // Each line is copied first, so the sums read unblurred values while the results are written
    // back in place.
    std::vector<float> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        const auto value = [&](int i) -> float& { return horizontal ? plane.at(i, l) : plane.at(l, i); };
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = value(i);
        float sum = 0;
        // Primes the window centred on index 0: indices 0 to radius, or fewer on a short line.
        for (int i = 0; i <= std::min(radius, length - 1); ++i)
            sum += line[std::size_t(i)];
        for (int i = 0; i < length; ++i) {
            // Always divided by the full window size, so values near the edges fade toward zero as
            // if the plane were padded with zeros.
            value(i) = sum * scale;
            if (i + radius + 1 < length)
                sum += line[std::size_t(i + radius + 1)];
            if (i - radius >= 0)
                sum -= line[std::size_t(i - radius)];
        }
    }
}

// Three box blurs whose sizes add up to a Gaussian of standard deviation `sigma` (W. Jarosz,
// "Fast Image Convolutions", 2001).
std::array<int, 3> boxRadiiFor(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4);
    // For sigma 9 (blur 9 at ratio 2): ideal ≈ 18.03, lower 17, upper 19, m = −108 / −72 = 1.5,
    // rounded to 2, so the radii are {8, 8, 9}. For sigma 4.5 (ratio 1), m ≈ 2.9 rounds to 3,
    // giving {4, 4, 4}.
    const int smaller = int(std::lround(m));
    std::array<int, 3> radii{};
    for (int pass = 0; pass < passes; ++pass)
        radii[std::size_t(pass)] = ((pass < smaller ? lower : upper) - 1) / 2;
    return radii;
}

} // namespace

void PromptCardShadow::paint(QPainter& painter, const QRectF& card)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& shadow = picture(card.size(), ratio);
    if (!shadow.isNull())
        painter.drawImage(card.topLeft() - QPointF(kMargin, kMargin), shadow);
}

const QImage& PromptCardShadow::picture(QSizeF cardSize, qreal devicePixelRatio)
{
    // Exact comparison of size and ratio; any change, however small, renders again.
    if (picture_.isNull() || cardSize != pictureCardSize_ || devicePixelRatio != pictureRatio_) {
        picture_ = render(cardSize, devicePixelRatio);
        pictureCardSize_ = cardSize;
        pictureRatio_ = devicePixelRatio;
    }
    return picture_;
}

QImage PromptCardShadow::render(QSizeF cardSize, qreal ratio) const
{
    // `!(ratio > 0)` also rejects a NaN ratio; either case returns a null image, which paint
    // skips.
    if (cardSize.isEmpty() || !(ratio > 0))
        return {};
    const QSizeF logical = cardSize + QSizeF(2 * kMargin, 2 * kMargin);
    // Rounded up so the margin is never cut off at fractional ratios.
    const QSize pixels(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
    const QRectF card(QPointF(kMargin, kMargin), cardSize);

    // The card's shape, moved down by the offset, as coverage from 0 to 1.
    QImage shape(pixels, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // Drawn in logical units through the painter's scale; antialiasing gives the edge partial
        // coverage.
        painter.drawRoundedRect(card.translated(0, kOffsetY), cornerRadius_, cornerRadius_);
    }
    Plane plane{pixels.width(), pixels.height(), std::vector<float>(std::size_t(pixels.width()) * pixels.height())};
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* row = shape.constScanLine(y);
        for (int x = 0; x < pixels.width(); ++x)
            plane.at(x, y) = row[x] / 255.0f;
    }
    // A blur radius is two standard deviations of the Gaussian it stands for.
    for (const int radius : boxRadiiFor(kBlurRadius / 2 * ratio)) {
        boxBlur(plane, radius, true);
        boxBlur(plane, radius, false);
    }

    // Only the ring around the card keeps its shadow: its coverage scales the shadow's.
    QImage ring(pixels, QImage::Format_Alpha8);
    ring.fill(0);
    {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        // The ring's antialiased coverage is left at 0 to 255, so kept[x] multiplies directly into
        // an 8-bit alpha.
        painter.fillPath(PromptShadowRing{cornerRadius_, kMargin}.path(card), Qt::black);
    }
    QImage result(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* kept = ring.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // At most 1 × 0.3 × 255 ≈ 76. The colour channels stay 0, so the premultiplied pixel
            // is valid at any alpha.
            const float alpha = std::clamp(plane.at(x, y), 0.0f, 1.0f) * float(kOpacity) * kept[x];
            row[x] = qRgba(0, 0, 0, int(std::lround(alpha)));
        }
    }
    // Lets drawImage place the picture at its logical size instead of its pixel size.
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace quillfern
