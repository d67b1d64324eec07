#include "platform/SystemColor.h"

namespace quillfern {

namespace {

// Red text and symbols keep a contrast ratio of at least 4.5 against a light grey (239) and a dark
// grey (53) window background; yellow and orange are for symbols and stay recognisable on both.
struct ColorPair {
    QRgb light;
    QRgb dark;
};
constexpr ColorPair kRed{qRgb(208, 36, 36), qRgb(255, 115, 107)};
constexpr ColorPair kYellow{qRgb(232, 170, 0), qRgb(255, 212, 38)};
constexpr ColorPair kOrange{qRgb(224, 112, 0), qRgb(255, 160, 40)};

QColor pick(const ColorPair& pair, const QPalette& palette)
{
    return QColor(isDarkPalette(palette) ? pair.dark : pair.light);
}

} // namespace

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QColor resolvedColor(SystemColor color, const QPalette& palette)
{
    switch (color) {
    case SystemColor::accent:
    case SystemColor::focus:
        return palette.color(QPalette::Active, QPalette::Highlight);
    case SystemColor::background:
        return palette.color(QPalette::Active, QPalette::Window);
    case SystemColor::primary:
        return palette.color(QPalette::Active, QPalette::WindowText);
    case SystemColor::red:
        return pick(kRed, palette);
    case SystemColor::yellow:
        return pick(kYellow, palette);
    case SystemColor::orange:
        return pick(kOrange, palette);
    }
    return {};
}

} // namespace quillfern
