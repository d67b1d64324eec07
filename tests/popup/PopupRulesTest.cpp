/*
 * Checks the popup's pure rules through tables: where layoutMetrics puts the picture and its
 * controls in a box of kPreviewWidth by a given height, whether prefersBlackLabel picks a black
 * label from raw components or from a linearised QColor, and which note validationNote gives for
 * typed text. Each row carries a name that is streamed into its failure message.
 */
#include "popup/PromptFilenameNote.h"
#include "popup/PromptLabelColor.h"
#include "popup/PromptPreviewLayout.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillfern;

TEST(PopupRules, PreviewLayoutPlacesTheControlsBesideAboveOrInsideThePicture)
{
    struct Case {
        const char* name;
        std::optional<QSize> pixelSize;
        double boxHeight;
        PromptPreviewLayout layout;
    };
    // Worked from the rows: 100 by 1000 in a 230-high box scales to 23 wide, leaving (408 - 23) /
    // 2 = 192.5 each side; 2000 by 400 scales to 408 by 81.6, expected as 82 high and (230 - 82) /
    // 2 = 74 down; 1632 by 920 is four times 408 by 230 and fills the box; at 186 wide the side
    // margin is (408 - 186) / 2 = 111, and the expected layout changes from the 184-wide row.
    const Case cases[] = {
        {"unknown size fills the box", std::nullopt, 160, {0, 0, 408, 160, 8, 8, 8}},
        {"zero width counts as unknown", QSize(0, 500), 160, {0, 0, 408, 160, 8, 8, 8}},
        {"zero height counts as unknown", QSize(500, 0), 230, {0, 0, 408, 230, 8, 8, 8}},
        {"tall: controls in the side margin", QSize(100, 1000), 230, {192.5, 0, 23, 230, 0, 8, 8}},
        {"wide: controls above the picture", QSize(2000, 400), 230, {0, 74, 408, 82, 38, 0, 82}},
        {"same shape as the box: inside the corner", QSize(1632, 920), 230, {0, 0, 408, 230, 8, 8, 8}},
        // 408 - 2 x 112 = 184 wide leaves exactly 112 beside it.
        {"side margin of exactly 112", QSize(184, 230), 230, {112, 0, 184, 230, 0, 8, 8}},
        // 230 - 2 x 44 = 142 high leaves exactly 44 above it.
        {"top margin of exactly 44", QSize(408, 142), 230, {0, 44, 408, 142, 8, 0, 52}},
        {"side margin just short of 112", QSize(186, 230), 230, {111, 0, 186, 230, 8, 119, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutMetrics(c.pixelSize, kPreviewWidth, c.boxHeight), c.layout) << c.name;
}

TEST(PopupRules, LabelOnTheAccentIsBlackOrWhiteByContrast)
{
    // The luminance where contrast against white, 1.05 / (L + 0.05), equals contrast against
    // black, (L + 0.05) / 0.05: (L + 0.05)^2 = 0.0525, so L is about 0.179.
    const double crossing = std::sqrt(0.0525) - 0.05;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double red, green, blue;
        bool black;
    };
    // Equal components put the luminance exactly on the crossing, where white is expected, so a
    // tie goes to white. Out-of-range input still gets an answer: negative and NaN expect white,
    // components of 3 expect black.
    const Case cases[] = {
        {"black", 0, 0, 0, false},
        {"white", 1, 1, 1, true},
        {"pure red", 1, 0, 0, true},
        {"pure green", 0, 1, 0, true},
        {"pure blue", 0, 0, 1, false},
        {"exactly the crossing luminance", crossing, crossing, crossing, false},
        {"just above the crossing", crossing + 1e-6, crossing + 1e-6, crossing + 1e-6, true},
        {"negative luminance", -1, -1, -1, false},
        {"not a number", nan, 0, 0, false},
        {"above 1", 3, 3, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefersBlackLabel(c.red, c.green, c.blue), c.black) << c.name;
}

TEST(PopupRules, QtColoursAreLinearisedBeforeTheirLuminance)
{
    struct Case {
        const char* name;
        QColor color;
        bool black;
    };
    // Worked for the greys: 119 / 255 = 0.467 encoded linearises to about 0.18, just above the
    // 0.179 crossing, so it takes black, while 107 linearises to 0.147 and takes white.
    const Case cases[] = {
        // Encoded 0.42 would take black; linear 0.147 is below the crossing.
        {"mid grey 107", QColor(107, 107, 107), false},
        {"lighter grey 119", QColor(119, 119, 119), true},
        {"dark red", QColor(160, 0, 0), false},
        {"a light blue highlight", QColor(61, 174, 233), true},
        {"a light yellow accent", QColor(255, 204, 0), true},
        {"opacity is not used", QColor(255, 255, 255, 0), true},
        {"HSV colours are converted first", QColor::fromHsv(0, 0, 255), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefersBlackLabel(c.color), c.black) << c.name;
    EXPECT_NEAR(linearSrgbComponent(107 / 255.0), 0.147, 0.001);
    EXPECT_DOUBLE_EQ(linearSrgbComponent(0.04), 0.04 / 12.92);
    EXPECT_DOUBLE_EQ(linearSrgbComponent(1), 1);
}

TEST(PopupRules, FilenameNoteExplainsAnUnusableName)
{
    const QString noName = QString::fromUtf8("No name typed, so the screenshot keeps its current filename.");
    const QString unusable = QString::fromUtf8("That name can’t be used, so the screenshot keeps its current filename.");
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> note;
    };
    // A slash inside other text gets no note; blank text of any whitespace gets the no-name note;
    // text of only slashes, periods or control characters gets the unusable one.
    const Case cases[] = {
        {"a usable name", QStringLiteral("Invoice draft"), std::nullopt},
        {"a name with a slash inside", QStringLiteral("a/b"), std::nullopt},
        {"empty", QString(), noName},
        {"only spaces", QStringLiteral("   "), noName},
        {"spaces and line breaks", QStringLiteral(" \n\t "), noName},
        {"only slashes", QStringLiteral("///"), unusable},
        {"only periods", QStringLiteral("..."), unusable},
        {"control characters", QStringLiteral("\x01\x02"), unusable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validationNote(c.text), c.note) << c.name;
}
