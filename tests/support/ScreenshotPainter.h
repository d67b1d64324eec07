#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

// Draws desktop screenshots by code for the window detector's tests and benchmarks: wallpaper,
// bordered windows with three title-bar circles, soft drop shadows, dark windows, text, covered
// windows, a window capture on a transparent background and spreadsheet grids. Everything that
// varies comes from a seed, so the same call always paints the same pixels.
namespace quillfern::painting {

struct WindowStyle {
    bool dark = false;
    bool titleBarButtons = true;
    bool text = true;
    int shadowReach = 40;          // pixels beyond the border where the shadow ends; 0 for none
    double shadowStrength = 0.45;  // darkening right at the border (0 … 1)
    int buttonDiameter = 12;
    int buttonSpacing = 20;        // centre to centre
    int titleBarShade = 236;       // gray level of a light window's title bar
};

class ScreenshotPainter {
public:
    ScreenshotPainter(int width, int height, std::uint32_t seed, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

    // A smooth diagonal gradient with soft patches: no edge strong enough to count.
    void wallpaper();
    void fill(const QColor& color);
    void fillRect(const QRect& rect, const QColor& color);
    // A 1-pixel border, a title bar with three round buttons, a body and some text lines; the
    // shadow (when the style has one) goes below everything drawn after it.
    void window(const QRect& frame, const WindowStyle& style = {});
    // Darkens the pixels around `frame` (not inside it) up to `reach` pixels away, slightly more below.
    void shadow(const QRect& frame, int reach, double strength);
    // Three filled circles in a row.
    void buttons(QPoint firstCentre, const std::vector<int>& diameters, const std::vector<int>& gaps, const QColor& color);
    void text(const QRect& area, const QColor& color);
    // White cells, 2-pixel grey rules every cellWidth by cellHeight pixels and a number in each cell.
    void spreadsheet(int cellWidth, int cellHeight);

    const QImage& image() const { return m_image; }

private:
    std::uint32_t next();

    QImage m_image;
    std::uint32_t m_state;
};

// Seeded desktops: three or four windows with title-bar buttons and shadows, at least one partly
// covered and one dark, with text.
QImage paintedDesktop(QSize size, std::uint32_t seed);
// The benchmark's desktop: four windows, one partly covered, one dark, plus text.
QImage paintedBenchmarkDesktop(QSize size);
QImage paintedSpreadsheet(QSize size, int cellWidth = 96, int cellHeight = 44);
// A window whose border differs from its surroundings by only 12 gray levels.
QImage paintedLowContrastDesktop(QSize size, std::uint32_t seed);
// One window with its shadow on a fully transparent background, as a window capture is saved.
QImage paintedWindowCapture(QSize windowSize, int shadowReach);

} // namespace quillfern::painting
