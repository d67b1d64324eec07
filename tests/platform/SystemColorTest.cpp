/*
 * Tests how a system colour resolves against a palette: accent and focus come from the active
 * highlight, background from the window colour and primary from the window text, while red, yellow
 * and orange switch to a lighter variant when the window colour is dark. It also checks that
 * Appearance::live reports reduced transparency when the fake window system has no compositing.
 */
#include "platform/Appearance.h"
#include "platform/SystemColor.h"
#include "support/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// The three roles are set for every group, then only the inactive highlight is replaced by grey,
// so a colour taken from Highlight must come from the Active group.
QPalette paletteOf(const QColor& window, const QColor& text, const QColor& highlight)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Highlight, highlight);
    // What an inactive window shows must not change the controls' colours.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(128, 128, 128));
    return palette;
}

TEST(SystemColor, PaletteColoursComeFromTheirRoles)
{
    const QPalette palette = paletteOf(QColor(239, 239, 239), QColor(20, 20, 20), QColor(48, 140, 198));
    // Both accent and focus must be the active highlight, not the grey inactive one.
    EXPECT_EQ(resolvedColor(SystemColor::accent, palette), QColor(48, 140, 198));
    EXPECT_EQ(resolvedColor(SystemColor::focus, palette), QColor(48, 140, 198));
    EXPECT_EQ(resolvedColor(SystemColor::background, palette), QColor(239, 239, 239));
    EXPECT_EQ(resolvedColor(SystemColor::primary, palette), QColor(20, 20, 20));
}

TEST(SystemColor, RedYellowAndOrangeHaveAVariantForDarkThemes)
{
    const QPalette light = paletteOf(QColor(239, 239, 239), Qt::black, Qt::blue);
    const QPalette dark = paletteOf(QColor(45, 45, 45), Qt::white, Qt::blue);
    // Just either side of mid grey.
    EXPECT_FALSE(isDarkPalette(paletteOf(QColor(128, 128, 128), Qt::black, Qt::blue)));
    EXPECT_TRUE(isDarkPalette(paletteOf(QColor(126, 126, 126), Qt::black, Qt::blue)));
    EXPECT_FALSE(isDarkPalette(light));
    EXPECT_TRUE(isDarkPalette(dark));
    for (const SystemColor color : {SystemColor::red, SystemColor::yellow, SystemColor::orange}) {
        const QColor onLight = resolvedColor(color, light);
        const QColor onDark = resolvedColor(color, dark);
        EXPECT_NE(onLight, onDark);
        // The dark theme's variant is the lighter one.
        EXPECT_GT(onDark.lightnessF(), onLight.lightnessF());
    }
}

TEST(Appearance, TransparencyIsReducedWithoutACompositingManager)
{
    FakeWindowSystem windows;
    windows.compositing = true;
    // increaseContrast stays false either way; compositing changes only reduceTransparency.
    EXPECT_EQ(Appearance::live(windows), (Appearance{.reduceTransparency = false, .increaseContrast = false}));
    windows.compositing = false;
    EXPECT_EQ(Appearance::live(windows), (Appearance{.reduceTransparency = true, .increaseContrast = false}));
}

} // namespace
} // namespace quillfern
