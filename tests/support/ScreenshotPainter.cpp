/*
 * Paints synthetic desktop screenshots into a QImage, with every varying choice drawn from a
 * seeded xorshift32 generator held in m_state. The number and order of calls to next() therefore
 * fix the pixels, and reordering drawing steps changes the image for the same seed. window()
 * builds a window in layers: shadow first, then border, body, title bar, buttons and text. The
 * free functions compose whole scenes. paintedDesktop lays out windows with a second generator of
 * its own, while the painter's generator still picks the colours and words.
 */
#include "support/ScreenshotPainter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfern::painting {

namespace {

// text() picks each word with next() modulo the count of this array, 16, so adding words changes
// every seeded line.
const char* const kWords[] = { "invoice", "meeting", "draft", "notes", "budget", "review", "photo", "release",
                               "summary", "agenda", "travel", "report", "design", "update", "archive", "q3" };

} // namespace

// The seed is multiplied and offset before use; for example, seed 1 starts the state at 2654435761
// + 12345 = 2654448106.
ScreenshotPainter::ScreenshotPainter(int width, int height, std::uint32_t seed, QImage::Format format)
    : m_image(width, height, format)
    , m_state(seed * 2654435761u + 12345u)
{
    // A newly constructed QImage holds uninitialised memory, so it is filled black before any
    // drawing.
    m_image.fill(Qt::black);
}

// Each call advances the one shared state with shifts of 13, 17 and 5, so every drawing step that
// calls it shifts the values seen by later steps.
std::uint32_t ScreenshotPainter::next()
{
    // xorshift32: small, fast and the same everywhere.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

void ScreenshotPainter::fill(const QColor& color) { m_image.fill(color); }

void ScreenshotPainter::fillRect(const QRect& rect, const QColor& color)
{
    QPainter p(&m_image);
    p.fillRect(rect, color);
}

void ScreenshotPainter::wallpaper()
{
    // The hue runs from 0 to 359; the far gradient stop turns it 40 degrees and darkens it.
    const int hue = int(next() % 360);
    QLinearGradient gradient(0, 0, m_image.width(), m_image.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 90, 150));
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 120, 90));
    QPainter p(&m_image);
    p.fillRect(m_image.rect(), gradient);
    // Three to five patches are drawn, and each takes three more values from next().
    const int patches = 3 + int(next() % 3);
    for (int i = 0; i < patches; ++i) {
        const QPointF centre(next() % std::uint32_t(m_image.width()), next() % std::uint32_t(m_image.height()));
        // The radius runs from 20% to 44.75% of the longer side, because (next() % 100) / 400 lies
        // between 0 and 0.2475; at 1280 × 720 that is 256 to about 573 pixels.
        const double radius = std::max(m_image.width(), m_image.height()) * (0.2 + (next() % 100) / 400.0);
        QRadialGradient soft(centre, radius);
        soft.setColorAt(0, QColor::fromHsv((hue + 180) % 360, 80, 200, 70));
        soft.setColorAt(1, QColor::fromHsv((hue + 180) % 360, 80, 200, 0));
        p.fillRect(m_image.rect(), soft);
    }
}

void ScreenshotPainter::shadow(const QRect& frame, int reach, double strength)
{
    // Returning here also keeps d / reach below from dividing by zero.
    if (reach <= 0)
        return;
    // The shadow falls a little below the window: shorter above, longer below.
    const int offset = reach / 6;
    const QRect shadowed(frame.x(), frame.y() + offset, frame.width(), frame.height());
    const int x1 = std::max(0, frame.x() - reach);
    const int y1 = std::max(0, frame.y() - reach);
    const int x2 = std::min(m_image.width(), frame.x() + frame.width() + reach);
    const int y2 = std::min(m_image.height(), frame.y() + frame.height() + reach + offset);
    const bool transparent = m_image.hasAlphaChannel();
    for (int y = y1; y < y2; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = x1; x < x2; ++x) {
            // Pixels inside the frame stay untouched, so the shadow only ever darkens the
            // surroundings.
            if (frame.contains(x, y))
                continue;
            // dx and dy are zero within the shifted rectangle's span, and d is the Euclidean
            // distance to it, so the shadow's corners come out round.
            const double dx = std::max({ double(shadowed.x() - x), 0.0, double(x - (shadowed.x() + shadowed.width() - 1)) });
            const double dy = std::max({ double(shadowed.y() - y), 0.0, double(y - (shadowed.y() + shadowed.height() - 1)) });
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d >= reach)
                continue;
            // Darkening falls off with the square of the distance. With strength 0.45 it is 0.45
            // at the border, 0.1125 halfway out, and 0 at reach.
            const double t = 1.0 - d / reach;
            const double alpha = strength * t * t;
            const QRgb pixel = line[x];
            // On premultiplied pixels, alpha also rises toward 255. A fully transparent pixel
            // therefore becomes black with alpha 255 × alpha, which is how the shadow appears on
            // paintedWindowCapture's transparent background.
            if (transparent && m_image.format() == QImage::Format_ARGB32_Premultiplied) {
                // Black with alpha over what is there (premultiplied).
                const double keep = 1.0 - alpha;
                const int a = std::min(255, int(std::lround(qAlpha(pixel) * keep + 255 * alpha)));
                line[x] = qRgba(int(qRed(pixel) * keep), int(qGreen(pixel) * keep), int(qBlue(pixel) * keep), a);
            } else {
                const double keep = 1.0 - alpha;
                line[x] = qRgba(int(qRed(pixel) * keep), int(qGreen(pixel) * keep), int(qBlue(pixel) * keep), qAlpha(pixel));
            }
        }
    }
}

void ScreenshotPainter::buttons(QPoint firstCentre, const std::vector<int>& diameters, const std::vector<int>& gaps,
                                const QColor& color)
{
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    double cx = firstCentre.x();
    // A circle without a matching gap leaves every later circle on the same centre.
    for (std::size_t i = 0; i < diameters.size(); ++i) {
        const double r = diameters[i] / 2.0;
        p.drawEllipse(QPointF(cx, firstCentre.y()), r, r);
        if (i < gaps.size())
            cx += gaps[i];
    }
}

void ScreenshotPainter::text(const QRect& area, const QColor& color)
{
    QPainter p(&m_image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(color);
    const int lineHeight = 20;
    // Lines sit every 20 pixels, and the loop stops 4 pixels short of the area's bottom. Each line
    // holds 3 to 9 words.
    for (int y = area.y() + lineHeight; y < area.y() + area.height() - 4; y += lineHeight) {
        QString line;
        const int words = 3 + int(next() % 7);
        for (int w = 0; w < words; ++w) {
            line += QString::fromLatin1(kWords[next() % (sizeof(kWords) / sizeof(kWords[0]))]);
            line += QLatin1Char(' ');
        }
        p.drawText(QRect(area.x(), y - lineHeight + 4, area.width(), lineHeight), Qt::AlignLeft | Qt::TextSingleLine, line);
    }
}

void ScreenshotPainter::window(const QRect& frame, const WindowStyle& style)
{
    // The shadow is drawn first, so anything drawn afterwards, including later windows, covers it.
    shadow(frame, style.shadowReach, style.shadowStrength);
    const QColor border = style.dark ? QColor(96, 96, 100) : QColor(170, 170, 170);
    const QColor titleBar = style.dark ? QColor(50, 50, 54) : QColor(style.titleBarShade, style.titleBarShade, style.titleBarShade);
    const QColor body = style.dark ? QColor(30, 30, 32) : QColor(255, 255, 255);
    const int titleHeight = 28;
    {
        QPainter p(&m_image);
        p.fillRect(frame, border);
        // Insetting the body by one pixel leaves a 1-pixel border; the 28-pixel title bar sits
        // inside that border.
        p.fillRect(frame.adjusted(1, 1, -1, -1), body);
        p.fillRect(QRect(frame.x() + 1, frame.y() + 1, frame.width() - 2, titleHeight), titleBar);
    }
    if (style.titleBarButtons) {
        const int r = style.buttonDiameter / 2;
        // The first centre lies 10 pixels plus the radius from the left edge; with the defaults (r
        // 6, spacing 20) the centres are at x + 16, x + 36 and x + 56.
        const QPoint first(frame.x() + 10 + r, frame.y() + 1 + titleHeight / 2);
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        const QColor colors[3] = { QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64) };
        for (int i = 0; i < 3; ++i) {
            p.setBrush(colors[i]);
            p.drawEllipse(QPointF(first.x() + i * style.buttonSpacing, first.y()), r, r);
        }
    }
    // Text needs a frame wider than 80 and taller than 68 pixels. Its area is inset 16 pixels at
    // the sides and 12 pixels below the title bar and at the bottom.
    if (style.text && frame.width() > 80 && frame.height() > titleHeight + 40)
        text(QRect(frame.x() + 16, frame.y() + titleHeight + 12, frame.width() - 32, frame.height() - titleHeight - 24),
             style.dark ? QColor(220, 220, 220) : QColor(40, 40, 40));
}

void ScreenshotPainter::spreadsheet(int cellWidth, int cellHeight)
{
    m_image.fill(Qt::white);
    QPainter p(&m_image);
    const QColor rule(200, 200, 200);
    // Rules start at one cell size rather than at 0, so the image has no rule along its top or
    // left edge.
    for (int x = cellWidth; x < m_image.width(); x += cellWidth)
        p.fillRect(QRect(x, 0, 2, m_image.height()), rule);
    for (int y = cellHeight; y < m_image.height(); y += cellHeight)
        p.fillRect(QRect(0, y, m_image.width(), 2), rule);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    // A number from 0 to 99999 goes only into cells that fit whole.
    for (int y = 0; y + cellHeight <= m_image.height(); y += cellHeight)
        for (int x = 0; x + cellWidth <= m_image.width(); x += cellWidth)
            p.drawText(QRect(x + 8, y + 4, cellWidth - 16, cellHeight - 8), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(next() % 100000));
}

QImage paintedDesktop(QSize size, std::uint32_t seed)
{
    ScreenshotPainter painter(size.width(), size.height(), seed);
    painter.wallpaper();
    // This generator has its own constants and state, so the layout never consumes the painter's
    // sequence. random() includes both ends of its range.
    std::uint32_t state = seed * 747796405u + 2891336453u;
    const auto random = [&](int from, int to) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return from + int(state % std::uint32_t(to - from + 1));
    };
    const int W = size.width();
    const int H = size.height();
    const int count = 3 + random(0, 1);
    std::vector<QRect> frames;
    for (int i = 0; i < count; ++i) {
        // At W 1280, widths run from 358 to 640, and x keeps a margin of W/20 = 64 on both sides.
        const int w = random(W * 28 / 100, W * 50 / 100);
        const int h = random(H * 30 / 100, H * 55 / 100);
        const int x = random(W / 20, W - w - W / 20);
        const int y = random(H / 16, H - h - H / 20);
        frames.emplace_back(x, y, w, h);
    }
    // The last window partly covers the first one.
    const QRect& first = frames.front();
    // The last window is moved to half the first window's width and a third of its height, clamped
    // to stay 10 pixels inside the right and bottom edges.
    frames.back().moveTo(std::min(first.x() + first.width() / 2, W - frames.back().width() - 10),
                         std::min(first.y() + first.height() / 3, H - frames.back().height() - 10));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        WindowStyle style;
        // Only the second window is dark; shadow reaches run from 24 to 54.
        style.dark = i == 1;
        style.shadowReach = 24 + random(0, 30);
        painter.window(frames[i], style);
    }
    return painter.image();
}

QImage paintedBenchmarkDesktop(QSize size)
{
    // The fixed seed makes the benchmark paint identical pixels on every run.
    ScreenshotPainter painter(size.width(), size.height(), 2024);
    painter.wallpaper();
    const int W = size.width();
    const int H = size.height();
    WindowStyle style;
    style.shadowReach = 60;
    painter.window(QRect(W / 16, H / 12, W * 3 / 8, H / 2), style);
    WindowStyle dark = style;
    dark.dark = true;
    painter.window(QRect(W * 9 / 16, H / 10, W * 3 / 8, H * 5 / 12), dark);
    painter.window(QRect(W / 10, H * 5 / 8, W / 3, H / 3 - H / 20), style);
    // Partly covers the first window.
    painter.window(QRect(W * 5 / 16, H * 3 / 10, W * 5 / 16, H * 3 / 8), style);
    return painter.image();
}

QImage paintedSpreadsheet(QSize size, int cellWidth, int cellHeight)
{
    // Seed 7 affects only the numbers in the cells.
    ScreenshotPainter painter(size.width(), size.height(), 7);
    painter.spreadsheet(cellWidth, cellHeight);
    return painter.image();
}

QImage paintedLowContrastDesktop(QSize size, std::uint32_t seed)
{
    ScreenshotPainter painter(size.width(), size.height(), seed);
    painter.fill(QColor(200, 200, 200));
    const int W = size.width();
    const int H = size.height();
    // The size varies with the seed: seed 12 gives W/3 + 50 by H/3 + 20.
    const int w = W / 3 + int(seed % 7) * 10;
    const int h = H / 3 + int(seed % 5) * 10;
    painter.fillRect(QRect(W / 4, H / 4, w, h), QColor(212, 212, 212));
    return painter.image();
}

QImage paintedWindowCapture(QSize windowSize, int shadowReach)
{
    // The margin equals the shadow's full reach below the window, reach plus reach/6; for example,
    // reach 40 gives a margin of 46.
    const int margin = shadowReach + shadowReach / 6;
    ScreenshotPainter painter(windowSize.width() + 2 * margin, windowSize.height() + 2 * margin, 99);
    // A transparent fill makes the shadow take the premultiplied branch of shadow(), so the shadow
    // carries its own alpha.
    painter.fill(Qt::transparent);
    WindowStyle style;
    style.shadowReach = shadowReach;
    style.shadowStrength = 0.5;
    painter.window(QRect(QPoint(margin, margin), windowSize), style);
    return painter.image();
}

} // namespace quillfern::painting
