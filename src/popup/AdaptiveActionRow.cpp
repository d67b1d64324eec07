/*
 * Lays out a row of action buttons: on one line when their ideal widths fit the width offered,
 * otherwise stacked one button per line. requiredWidth gives the one-line width, and sizeThatFits
 * and placeSubviews both branch on the same fitsOnOneLine test, so the size measured and the
 * frames placed agree. With equalWidths every button takes the widest one's width; otherwise the
 * last button sits against the right edge.
 */
#include "popup/AdaptiveActionRow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillfern {
namespace {

// A line that misses by less than this still counts as fitting: measurement noise, not overflow.
constexpr double kFitTolerance = 0.5;

} // namespace

double AdaptiveActionRow::requiredWidth(const std::vector<Button>& buttons) const
{
    const auto n = static_cast<double>(buttons.size());
    if (buttons.empty())
        return 0;
    // Every button takes the widest ideal width, so three buttons whose widest is 90, with spacing
    // 8, need 3 × 90 + 2 × 8 = 286.
    if (distribution == Distribution::equalWidths)
        return n * widestIdealWidth(buttons) + (n - 1) * spacing;
    if (buttons.size() == 1)
        return buttons.front().idealSize.width();
    double sum = 0;
    for (const auto& button : buttons)
        sum += button.idealSize.width();
    // The gap before the last button is trailingSpacing and the others are spacing: widths 80, 60
    // and 100 with spacing 8 and trailingSpacing 24 need 240 + 8 + 24 = 272.
    return sum + (n - 2) * spacing + trailingSpacing;
}

bool AdaptiveActionRow::fitsOnOneLine(double width, const std::vector<Button>& buttons) const
{
    return requiredWidth(buttons) <= width + kFitTolerance;
}

double AdaptiveActionRow::lineWidth(const Button& button, double available) const
{
    // When stacked, a leading-and-trailing button keeps its ideal width if that fits the line;
    // every other button spans the whole line.
    if (distribution == Distribution::leadingAndTrailing && button.idealSize.width() <= available)
        return button.idealSize.width();
    return available;
}

QSizeF AdaptiveActionRow::sizeThatFits(std::optional<double> proposedWidth, const std::vector<Button>& buttons) const
{
    // With no finite width offered, the answer is the one-line ideal size.
    if (!proposedWidth || !std::isfinite(*proposedWidth))
        return {requiredWidth(buttons), tallestIdealHeight(buttons)};
    const double width = *proposedWidth;
    // A row that fits reports the whole offered width, not only the width it requires.
    if (fitsOnOneLine(width, buttons))
        return {width, tallestIdealHeight(buttons)};
    double height = 0;
    for (const auto& button : buttons)
        height += button.heightAt(lineWidth(button, width));
    return {width, height + static_cast<double>(buttons.size() - 1) * spacing};
}

std::vector<QRectF> AdaptiveActionRow::placeSubviews(const QRectF& bounds, const std::vector<Button>& buttons) const
{
    std::vector<QRectF> frames;
    if (buttons.empty())
        return frames;
    frames.reserve(buttons.size());
    const std::size_t n = buttons.size();
    const double middle = bounds.center().y();

    if (fitsOnOneLine(bounds.width(), buttons)) {
        if (distribution == Distribution::equalWidths) {
            const double height = tallestIdealHeight(buttons);
            // The cells share the width evenly: width 300, three buttons and spacing 8 give cells
            // of (300 − 16) / 3 ≈ 94.67.
            const double cell = (bounds.width() - static_cast<double>(n - 1) * spacing) / static_cast<double>(n);
            for (std::size_t i = 0; i < n; ++i)
                frames.emplace_back(bounds.x() + static_cast<double>(i) * (cell + spacing), middle - height / 2, cell,
                                    height);
            return frames;
        }
        double x = bounds.x();
        for (std::size_t i = 0; i < n; ++i) {
            const QSizeF ideal = buttons[i].idealSize;
            const bool trailing = n >= 2 && i == n - 1;
            // The last button is pinned to the right edge, so whatever width is left over lands
            // between it and the button before it.
            const double left = trailing ? bounds.x() + bounds.width() - ideal.width() : x;
            frames.emplace_back(left, middle - ideal.height() / 2, ideal.width(), ideal.height());
            x += ideal.width() + spacing;
        }
        return frames;
    }

    // Lines run top down, each as tall as heightAt gives for its width, with spacing between them.
    double y = bounds.y();
    for (std::size_t i = 0; i < n; ++i) {
        const double width = lineWidth(buttons[i], bounds.width());
        const double height = buttons[i].heightAt(width);
        const bool trailing = distribution == Distribution::leadingAndTrailing && n >= 2 && i == n - 1;
        const double left = trailing ? bounds.x() + bounds.width() - width : bounds.x();
        frames.emplace_back(left, y, width, height);
        y += height + spacing;
    }
    return frames;
}

} // namespace quillfern
