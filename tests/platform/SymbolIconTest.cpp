/*
 * Tests the bundled symbol icons: every SVG in the ":/icons" resource is drawn at a size, pixel
 * ratio and tint, and must come out in that tint alone, or in its own colours when it is
 * multicoloured. Icons made for an owner widget must take their colour from the owner's palette
 * each time they are painted, and fall back to the application palette once the owner is gone.
 * Pixmaps must be drawn once per name, size, ratio, colour and mode and handed out again, which
 * the tests check through cache keys. drawnColours and onlyDrawnIn do the measuring: they reduce a
 * picture to the fully opaque colours in it.
 */
#include "platform/SymbolIcon.h"
#include "support/Artifacts.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace quillfern {
namespace {

// The colours of the clearly drawn pixels of a picture, each counted; edges are partly
// transparent and their colour, taken back out of the premultiplied form, is left out.
std::map<QRgb, int> drawnColours(const QImage& picture)
{
    // The conversion gives one known format whatever the source was, whether a pixmap's
    // premultiplied image or an opaque one.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, int> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only alpha exactly 255 counts, so a pixel such as qRgba(0, 0, 255, 128) on an
            // anti-aliased edge is skipped.
            if (qAlpha(image.pixel(x, y)) == 255)
                ++colours[image.pixel(x, y) | 0xFF000000];
        }
    }
    return colours;
}

// True only for exactly one opaque colour equal to color; a picture with no fully opaque pixel
// gives an empty map and so false, as does any second colour.
bool onlyDrawnIn(const QImage& picture, const QColor& color)
{
    const auto colours = drawnColours(picture);
    // color.rgb() always carries alpha 0xFF, which matches the keys drawnColours forced opaque.
    return colours.size() == 1 && colours.begin()->first == color.rgb();
}

// Window colour for the dark palettes below, against which resolvedColor picks its dark variants.
const QColor kDarkWindow(45, 45, 45);

// The role gets the active colour in both Active and Inactive, so an unfocused widget still draws
// in it; only Disabled differs. The window colour is set for every group and is light unless
// given.
QPalette paletteWith(QPalette::ColorRole role, const QColor& active, const QColor& disabled,
                     const QColor& window = QColor(239, 239, 239))
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, active);
    palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Window, window);
    return palette;
}

// The symbols the popup's texts name, which must all be bundled.
const char* const kPopupSymbols[] = {
    "clock", "checkmark", "document.on.document", "trash", "trash.slash", "xmark", "exclamationmark.triangle.fill",
    "text.viewfinder", "square.and.arrow.up", "macwindow",
};

TEST(SymbolIcon, EveryBundledSymbolIsDrawnInItsTintOrItsOwnColours)
{
    // Names come back as "trash.svg" and the like; chopped(4) below strips ".svg" to get the
    // symbol's name.
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    for (const char* name : kPopupSymbols)
        EXPECT_TRUE(files.contains(QString::fromLatin1(name) + QStringLiteral(".svg"))) << name;
    // A sheet of every symbol, in a light and a dark tint, for a person to look at.
    QImage sheet(QSize(int(files.size()) * 40 + 8, 88), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(239, 239, 239));
    QPainter painter(&sheet);
    // The sheet's top half stays light and its bottom 44 rows are dark, one row of symbols in
    // each.
    painter.fillRect(QRect(0, 44, sheet.width(), 44), QColor(45, 45, 45));
    // Each symbol takes a 40-pixel column after an 8-pixel margin, which is how the sheet's width
    // was sized.
    int x = 8;
    for (const QString& file : files) {
        const SymbolIcon symbol(file.chopped(4));
        SCOPED_TRACE(symbol.name().toStdString());
        ASSERT_FALSE(symbol.isNull());
        for (const QColor& tint : {QColor(20, 20, 20), QColor(0, 120, 215)}) {
            // 16 by 16 logical pixels at ratio 2.0 must give a 32 by 32 pixmap.
            const QPixmap pixmap = symbol.pixmap(QSize(16, 16), 2.0, tint);
            EXPECT_EQ(pixmap.size(), QSize(32, 32));
            EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
            const auto colours = drawnColours(pixmap.toImage());
            // A multicoloured symbol ignores the tint, so the only checks are that two or more
            // colours show and that the tint is not one of them.
            if (symbol.isMulticolour()) {
                // Its own colours, whatever the tint: here a yellow sign with a dark mark.
                EXPECT_GE(colours.size(), 2u);
                EXPECT_EQ(colours.count(tint.rgb()), 0u);
            } else {
                EXPECT_TRUE(onlyDrawnIn(pixmap.toImage(), tint));
            }
        }
        // Painted at 28 by 28, a dark tint on the light half and a light tint on the dark half.
        symbol.paint(painter, QRectF(x, 8, 28, 28), QColor(20, 20, 20));
        symbol.paint(painter, QRectF(x, 52, 28, 28), QColor(235, 235, 235));
        x += 40;
    }
    painter.end();
    EXPECT_TRUE(SymbolIcon(QStringLiteral("exclamationmark.triangle.fill")).isMulticolour());
    EXPECT_FALSE(SymbolIcon(QStringLiteral("trash")).isMulticolour());
    EXPECT_TRUE(testing::saveArtifact(sheet, QStringLiteral("symbols"), QStringLiteral("all-symbols")));

    // A name with no bundled file gives a null symbol, whose pixmap and icon are null as well; a
    // zero width gives a null pixmap even for a real symbol.
    const SymbolIcon missing(QStringLiteral("no.such.symbol"));
    EXPECT_TRUE(missing.isNull());
    EXPECT_TRUE(missing.pixmap(QSize(16, 16), 1.0, Qt::black).isNull());
    EXPECT_TRUE(SymbolIcon(QStringLiteral("trash")).pixmap(QSize(0, 16), 1.0, Qt::black).isNull());
    EXPECT_TRUE(missing.icon(nullptr).isNull());
}

TEST(SymbolIcon, AnIconTakesItsColourFromItsOwnerWhenPainted)
{
    auto owner = std::make_unique<QWidget>();
    // One icon names a palette role and the other a system colour; both read the owner's palette
    // when painted, not when made.
    const QIcon byRole = SymbolIcon(QStringLiteral("checkmark")).icon(owner.get(), QPalette::ButtonText);
    const QIcon red = SymbolIcon(QStringLiteral("trash")).icon(owner.get(), SystemColor::red);
    const auto drawn = [](const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
        return icon.pixmap(QSize(24, 24), mode).toImage();
    };

    // Normal mode must use the active colour and Disabled mode the palette's disabled colour.
    owner->setPalette(paletteWith(QPalette::ButtonText, QColor(30, 30, 30), QColor(150, 150, 150)));
    EXPECT_TRUE(onlyDrawnIn(drawn(byRole), QColor(30, 30, 30)));
    EXPECT_TRUE(onlyDrawnIn(drawn(byRole, QIcon::Disabled), QColor(150, 150, 150)));
    // The red the light window (default 239 grey) resolves to.
    const QColor lightRed = resolvedColor(SystemColor::red, owner->palette());
    EXPECT_TRUE(onlyDrawnIn(drawn(red), lightRed));
    // A system colour has no disabled colour of its own: it is drawn at half opacity.
    const QImage disabledRed = drawn(red, QIcon::Disabled).convertToFormat(QImage::Format_ARGB32);
    // The highest alpha in the picture: about 128 for half opacity, and the tolerance of 2 covers
    // rounding, since 255 × 0.5 is 127.5.
    int maximumAlpha = 0;
    for (int y = 0; y < disabledRed.height(); ++y) {
        for (int x = 0; x < disabledRed.width(); ++x)
            maximumAlpha = std::max(maximumAlpha, qAlpha(disabledRed.pixel(x, y)));
    }
    EXPECT_NEAR(maximumAlpha, 128, 2);

    // The same icons after the theme turned dark: nothing was made again.
    owner->setPalette(paletteWith(QPalette::ButtonText, QColor(235, 235, 235), QColor(90, 90, 90), kDarkWindow));
    EXPECT_TRUE(onlyDrawnIn(drawn(byRole), QColor(235, 235, 235)));
    const QColor darkRed = resolvedColor(SystemColor::red, owner->palette());
    EXPECT_NE(darkRed, lightRed);
    EXPECT_TRUE(onlyDrawnIn(drawn(red), darkRed));

    // With the owner destroyed, the icon still paints, in the application palette's active
    // ButtonText.
    owner.reset();
    EXPECT_TRUE(onlyDrawnIn(drawn(byRole), QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText)));
}

// A window paints the same symbols as the one before it, and repaints them on every frame: each
// picture is drawn once per name, size, ratio and colour, faded or not, and handed out again.
TEST(SymbolIcon, EachPictureIsDrawnOnceAndShared)
{
    const SymbolIcon clock(QStringLiteral("clock"));
    const QPixmap first = clock.pixmap(QSize(16, 16), 2.0, QColor(20, 20, 20));
    // An equal cache key shows the very same pixmap came back.
    EXPECT_EQ(clock.pixmap(QSize(16, 16), 2.0, QColor(20, 20, 20)).cacheKey(), first.cacheKey());
    EXPECT_EQ(SymbolIcon(QStringLiteral("clock")).pixmap(QSize(16, 16), 2.0, QColor(20, 20, 20)).cacheKey(), first.cacheKey())
        << "another SymbolIcon of the same name";

    struct Case {
        const char* name;
        QSize size;
        qreal ratio;
        QColor tint;
    };
    // Each case differs from the first pixmap in one key only: tint, size, ratio or name.
    const Case others[] = {
        {"clock", QSize(16, 16), 2.0, QColor(0, 120, 215)},
        {"clock", QSize(24, 24), 2.0, QColor(20, 20, 20)},
        {"clock", QSize(16, 16), 1.0, QColor(20, 20, 20)},
        {"trash", QSize(16, 16), 2.0, QColor(20, 20, 20)},
    };
    for (const Case& other : others) {
        SCOPED_TRACE(other.name);
        const QPixmap drawn = SymbolIcon(QString::fromLatin1(other.name)).pixmap(other.size, other.ratio, other.tint);
        EXPECT_NE(drawn.cacheKey(), first.cacheKey());
        // Device pixels are the logical size times the ratio: 24 by 24 at 2.0 is 48 by 48.
        EXPECT_EQ(drawn.size(), other.size * other.ratio);
        EXPECT_TRUE(onlyDrawnIn(drawn.toImage(), other.tint));
    }
    EXPECT_TRUE(onlyDrawnIn(first.toImage(), QColor(20, 20, 20))) << "the shared picture kept its colour";

    // Faded for a disabled control, and shared as well.
    const QPalette palette = paletteWith(QPalette::ButtonText, QColor(30, 30, 30), QColor(150, 150, 150));
    // This overload resolves the system colour against the palette, and the mode is part of what
    // is cached.
    const QPixmap faded = SymbolIcon(QStringLiteral("trash")).pixmap(QSize(16, 16), 1.0, palette, SystemColor::red, QIcon::Disabled);
    EXPECT_EQ(SymbolIcon(QStringLiteral("trash")).pixmap(QSize(16, 16), 1.0, palette, SystemColor::red, QIcon::Disabled).cacheKey(),
              faded.cacheKey());
    EXPECT_NE(SymbolIcon(QStringLiteral("trash")).pixmap(QSize(16, 16), 1.0, palette, SystemColor::red, QIcon::Normal).cacheKey(),
              faded.cacheKey());
}

TEST(SymbolIconView, PaintsInItsTintOfItsPalette)
{
    // Large enough for whole pixels inside its strokes.
    SymbolIconView view(QStringLiteral("analysis-info"), 32, QPalette::PlaceholderText);
    // The view's size is the side length it was given.
    EXPECT_EQ(view.size(), QSize(32, 32));
    for (const QColor& color : {QColor(110, 110, 110), QColor(200, 200, 200)}) {
        // Active and disabled colours are the same, so the result does not depend on the view's
        // state.
        view.setPalette(paletteWith(QPalette::PlaceholderText, color, color));
        EXPECT_TRUE(onlyDrawnIn(view.grab().toImage(), color));
    }
    SymbolIconView warning(QStringLiteral("exclamationmark.triangle.fill"), 32, SystemColor::yellow);
    EXPECT_GE(drawnColours(warning.grab().toImage()).size(), 2u) << "a multicolour symbol keeps its colours";
    SymbolIconView red(QStringLiteral("trash"), 32, SystemColor::red);
    // The dark window makes red resolve to its dark variant, which the view must paint in.
    red.setPalette(paletteWith(QPalette::ButtonText, Qt::black, Qt::gray, kDarkWindow));
    EXPECT_TRUE(onlyDrawnIn(red.grab().toImage(), resolvedColor(SystemColor::red, red.palette())));
}

// A hand-made row of four pixels: transparent, opaque black, half-transparent red, opaque green.
// Tinting replaces each colour with the tint and keeps each alpha.
TEST(SymbolIcon, TintingKeepsTheShapeAndItsEdges)
{
    QImage source(QSize(4, 1), QImage::Format_ARGB32_Premultiplied);
    source.setPixel(0, 0, qRgba(0, 0, 0, 0));
    source.setPixel(1, 0, qRgba(0, 0, 0, 255));
    source.setPixel(2, 0, qRgba(100, 0, 0, 128));
    source.setPixel(3, 0, qRgba(10, 200, 30, 255));
    QPixmap pixmap = QPixmap::fromImage(source);
    pixmap.setDevicePixelRatio(2.0);
    const QPixmap tinted = SymbolIcon::tinted(pixmap, QColor(0, 0, 255));
    // The device pixel ratio is carried over to the tinted copy.
    EXPECT_EQ(tinted.devicePixelRatio(), 2.0);
    const QImage result = tinted.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
    EXPECT_EQ(result.pixel(1, 0), qRgba(0, 0, 255, 255));
    EXPECT_NEAR(qAlpha(result.pixel(2, 0)), 128, 1);
    EXPECT_EQ(result.pixel(3, 0), qRgba(0, 0, 255, 255));
    // A null pixmap gives back a null pixmap.
    EXPECT_TRUE(SymbolIcon::tinted(QPixmap(), Qt::red).isNull());
}

} // namespace
} // namespace quillfern
