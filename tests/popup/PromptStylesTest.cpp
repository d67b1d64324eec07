/*
 * Checks the popup's prompt styling through real widgets and grabbed pixels: the shadow ring and
 * blurred card shadow, the capsule faces of the primary and destructive buttons, their sizes and
 * label colours, the increased-contrast border, the focus ring, and MoveToTrashButton. paletteOf
 * builds a palette from three colours, and ButtonBench lays out two styled buttons beside an
 * unstyled one in a shown window whose grab the tests sample. Colours are compared with the
 * support helpers near, blend and pixelsNear. Applying a style a second time replaces the first,
 * and each styled button carries one focus ring as a sibling in the window, so several tests count
 * children after restyling or deleting.
 */
#include "platform/SymbolIcon.h"
#include "popup/MoveToTrashButton.h"
#include "popup/PromptCapsuleStyle.h"
#include "popup/PromptCardShadow.h"
#include "popup/PromptDestructiveButtonStyle.h"
#include "popup/PromptFocusRing.h"
#include "popup/PromptPrimaryButtonBody.h"
#include "popup/PromptPrimaryButtonStyle.h"
#include "popup/PromptShadowRing.h"
#include "support/Artifacts.h"
#include "support/ColorMatch.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quillfern {
namespace {

// The two backdrops used throughout; tests also compare a palette's window against kLightWindow to
// choose a dark or light text colour.
const QColor kLightWindow(239, 239, 239);
const QColor kDarkWindow(45, 45, 45);

// Starts from the application palette so that unset roles keep their defaults, then gives three
// background roles one colour and three text roles another. The accent goes into Highlight, which
// is what the primary button fills with (see the fill check in
// FacesFollowPressEnabledAndContrast).
QPalette paletteOf(const QColor& window, const QColor& text, const QColor& accent)
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, window);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Highlight, accent);
    return palette;
}

using testing::blend;
using testing::near;
using testing::pixelsNear;

// Formats only red, green and blue for failure messages; alpha is left out because grabbed
// pictures are opaque.
std::string describe(const QColor& color)
{
    return QStringLiteral("(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue()).toStdString();
}

// The popup's Temporary and Move to Trash buttons, and the Inbox's Move to Trash button in the
// desktop's own style, side by side on a window of their own.
struct ButtonBench {
    QWidget window;
    QPushButton* temporary;
    MoveToTrashButton* trash;
    MoveToTrashButton* inboxTrash;
    // Counts runs of the trash button's action; the lambda captures this, so the count lives in
    // the bench.
    int actions = 0;

    // Only temporary and trash get prompt styles; inboxTrash keeps the desktop style, which is why
    // it has no focus ring later on.
    ButtonBench(const QPalette& palette, Appearance appearance)
    {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(16);
        temporary = new QPushButton(QStringLiteral("Temporary"), &window);
        temporary->setIcon(SymbolIcon(QStringLiteral("clock")).icon(temporary));
        trash = new MoveToTrashButton(false, [this] { ++actions; }, &window);
        // An empty action, so clicking this button must change nothing the bench records.
        inboxTrash = new MoveToTrashButton(false, {}, &window);
        for (QWidget* button : {static_cast<QWidget*>(temporary), static_cast<QWidget*>(trash),
                                static_cast<QWidget*>(inboxTrash)})
            layout->addWidget(button);
        PromptPrimaryButtonStyle{appearance}.apply(temporary);
        PromptDestructiveButtonStyle{appearance}.apply(trash);
        // Sizes the window to the layout's hints, so each button ends up exactly at its sizeHint,
        // which the size test relies on.
        window.adjustSize();
        window.show();
        QCoreApplication::processEvents();
        // Shown windows are activated here, and the first button takes focus; no ring unless asked.
        if (QWidget* focused = window.focusWidget())
            focused->clearFocus();
    }

    // Converted to RGB32 so pixelColor returns opaque colours that compare directly with the
    // palette colours.
    QImage picture() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Card at 24,24 of 440 by 200; the cases put the band's outer edge 24 beyond the card on every
// side, so it spans 0 to 488 by 0 to 248 (-1 and 249 fall outside, 1 and 225 inside).
TEST(PromptStyles, ShadowRingIsTheBandFromTheOutlineToTheMargin)
{
    const QRectF card(24, 24, 440, 200);
    const QPainterPath ring = PromptShadowRing{22, 24}.path(card);
    // Odd-even filling is what cuts the card's rounded outline out of the outer rectangle, leaving
    // only the band.
    EXPECT_EQ(ring.fillRule(), Qt::OddEvenFill);
    struct Case {
        const char* name;
        QPointF point;
        bool inRing;
    };
    const Case cases[] = {
        {"the card's middle", {244, 124}, false},
        {"just inside the left edge", {25, 124}, false},
        {"just outside the left edge", {23, 124}, true},
        {"just below the card", {244, 225}, true},
        {"the outer corner of the band", {1, 1}, true},
        {"beyond the margin", {-1, 124}, false},
        {"beyond the margin below", {244, 249}, false},
        {"outside the rounded corner, inside the card's box", {25, 25}, true},
        {"inside the rounded corner", {40, 40}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ring.contains(c.point), c.inRing) << c.name;
}

// Run at device pixel ratios 1 and 2; every pixel measure below is scaled by ratio, so at 2 the
// picture is 976 by 496.
TEST(PromptStyles, CardShadowShowsOnlyOutsideTheCardAndIsBlurredOncePerSize)
{
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        PromptCardShadow shadow(22);
        const QSizeF cardSize(440, 200);
        const QImage picture = shadow.picture(cardSize, ratio).convertToFormat(QImage::Format_ARGB32);
        const int margin = int(PromptCardShadow::kMargin * ratio);
        // The picture is the card plus 24 logical pixels on each side: 440 + 48 = 488 by 200 + 48
        // = 248.
        ASSERT_EQ(picture.size(), QSize(int(488 * ratio), int(248 * ratio)));
        EXPECT_EQ(picture.devicePixelRatio(), ratio);

        // Nothing inside the outline (its antialiased pixel aside), even where the card would let
        // the shadow show through.
        const QPainterPath inside = [&] {
            QPainterPath path;
            // Shrunk by one device pixel on each side and in radius, so the outline's antialiased
            // pixel is not counted as inside; pixels are tested at their centres (+0.5).
            path.addRoundedRect(QRectF(margin + 1, margin + 1, 440 * ratio - 2, 200 * ratio - 2), 22 * ratio - 1,
                                22 * ratio - 1);
            return path;
        }();
        int darkInside = 0;
        int maximumAlpha = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int alpha = qAlpha(picture.pixel(x, y));
                maximumAlpha = std::max(maximumAlpha, alpha);
                if (alpha > 0 && inside.contains(QPointF(x + 0.5, y + 0.5)))
                    ++darkInside;
            }
        }
        EXPECT_EQ(darkInside, 0);
        // No pixel may be darker than the shadow's opacity allows; ceil keeps a value such as 0.3
        // × 255 = 76.5 at 77 rather than rejecting it.
        EXPECT_LE(maximumAlpha, int(std::ceil(PromptCardShadow::kOpacity * 255)));
        // Cast downwards: darker just below the card than just above it, gone at the margin's end.
        const int middle = picture.width() / 2;
        // Two logical pixels under the card's bottom edge and two above its top edge; at ratio 2
        // the lower sample is at y = 48 + 400 + 4 = 452.
        const int below = qAlpha(picture.pixel(middle, margin + int(200 * ratio) + int(2 * ratio)));
        const int above = qAlpha(picture.pixel(middle, margin - int(2 * ratio)));
        EXPECT_GT(below, 40);
        EXPECT_GT(below, above + 20);
        // The last row and the first column are at the far end of the margin, where the blur must
        // have faded to almost nothing.
        EXPECT_LT(qAlpha(picture.pixel(middle, picture.height() - 1)), 3);
        EXPECT_LT(qAlpha(picture.pixel(0, picture.height() / 2)), 3);

        // The same size again is the same picture; another size is blurred anew.
        const qint64 key = shadow.picture(cardSize, ratio).cacheKey();
        EXPECT_EQ(shadow.picture(cardSize, ratio).cacheKey(), key);
        EXPECT_NE(shadow.picture(QSizeF(440, 260), ratio).cacheKey(), key);
    }
    // A zero-width card gives a null picture rather than a blurred one.
    EXPECT_TRUE(PromptCardShadow(22).picture(QSizeF(0, 200), 1).isNull());
}

TEST(PromptStyles, CardShadowPaintedBehindATranslucentCard)
{
    // A card of 60 % white over a light backdrop: inside the card only the card and the backdrop mix.
    QImage canvas(QSize(488, 248), QImage::Format_RGB32);
    // Source-over of white at alpha 153 (0.6) on (200, 210, 220) gives 200 + 55 × 0.6 = 233, then
    // 237 and 241, inside the card.
    canvas.fill(QColor(200, 210, 220));
    PromptCardShadow shadow(22);
    const QRectF card(24, 24, 440, 200);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        shadow.paint(painter, card);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 153));
        painter.drawRoundedRect(card, 22, 22);
    }
    EXPECT_TRUE(testing::saveArtifact(canvas, QStringLiteral("popup"), QStringLiteral("card-shadow")));
    const QColor interior = blend(Qt::white, QColor(200, 210, 220), 0.6);
    // Two pixels inside the left, bottom and right edges, where any shadow painted under the card
    // would show through; each must be only card and backdrop.
    for (const QPoint point : {QPoint(244, 124), QPoint(26, 124), QPoint(244, 222), QPoint(462, 124)})
        EXPECT_TRUE(near(canvas.pixelColor(point), interior, 2)) << describe(canvas.pixelColor(point));
    // Four pixels below the card's bottom edge (y = 224) the shadow must darken the backdrop by
    // more than 15 in lightness.
    EXPECT_LT(canvas.pixelColor(244, 228).lightness(), QColor(200, 210, 220).lightness() - 15);
}

// Expected faces per state: destructive fill alpha doubles from 0.12 to 0.24 when pressed and its
// opacity halves when disabled; the primary face dims to 0.75 when pressed and 0.5 when disabled.
// Only increased contrast adds a border, red for destructive and the text colour for primary.
TEST(PromptStyles, FacesFollowPressEnabledAndContrast)
{
    const QPalette palette = paletteOf(kLightWindow, QColor(20, 20, 20), QColor(48, 140, 198));
    const QColor red = resolvedColor(destructiveRed, palette);
    struct Case {
        const char* name;
        bool pressed;
        bool enabled;
        bool increaseContrast;
        double destructiveFillAlpha;
        double destructiveOpacity;
        double primaryOpacity;
    };
    const Case cases[] = {
        {"at rest", false, true, false, 0.12, 1, 1},
        {"pressed", true, true, false, 0.24, 1, 0.75},
        {"disabled", false, false, false, 0.12, 0.5, 0.5},
        {"increased contrast", false, true, true, 0.12, 1, 1},
        {"pressed, increased contrast", true, true, true, 0.24, 1, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStyleOptionButton option;
        option.palette = palette;
        // Cleared first so that only the pressed and enabled flags of each case are set.
        option.state = QStyle::State_None;
        option.state.setFlag(QStyle::State_Sunken, c.pressed);
        option.state.setFlag(QStyle::State_Enabled, c.enabled);
        const Appearance appearance{.reduceTransparency = false, .increaseContrast = c.increaseContrast};

        const PromptCapsuleFace destructive = PromptDestructiveButtonStyle{appearance}.face(option, QFont());
        EXPECT_EQ(destructive.label, red);
        EXPECT_EQ(destructive.fill.rgb(), red.rgb());
        EXPECT_NEAR(destructive.fill.alphaF(), c.destructiveFillAlpha, 0.01);
        EXPECT_EQ(destructive.opacity, c.destructiveOpacity);
        // The border is optional: absent at normal contrast, the destructive red otherwise.
        EXPECT_EQ(destructive.border, c.increaseContrast ? std::optional<QColor>(red) : std::nullopt);
        EXPECT_EQ(destructive.padding, QMargins(8, 5, 8, 5));

        const PromptCapsuleFace primary = PromptPrimaryButtonBody(option, appearance).face(QFont());
        EXPECT_EQ(primary.fill, QColor(48, 140, 198));
        EXPECT_EQ(primary.opacity, c.primaryOpacity);
        EXPECT_EQ(primary.border, c.increaseContrast ? std::optional<QColor>(QColor(20, 20, 20)) : std::nullopt);
        EXPECT_EQ(primary.font.weight(), QFont::DemiBold);
        EXPECT_EQ(primary.padding, QMargins(12, 5, 12, 5));
    }
}

// Expected width is the label's advance rounded up, plus icon width, icon spacing and the
// horizontal padding from the faces: 12 + 12 = 24 for primary, 8 + 8 = 16 for destructive.
TEST(PromptStyles, ButtonsAreAtLeast28HighAndAsWideAsTheirLabel)
{
    ButtonBench bench(paletteOf(kLightWindow, QColor(20, 20, 20), QColor(48, 140, 198)), {});
    for (QPushButton* button : {static_cast<QPushButton*>(bench.temporary), static_cast<QPushButton*>(bench.trash)}) {
        SCOPED_TRACE(button->text().toStdString());
        const QSize hint = button->sizeHint();
        EXPECT_GE(hint.height(), PromptCapsuleFace::kMinimumHeight);
        // The primary label is measured in its own label font (DemiBold, per the face test), not
        // the button's font.
        const QFontMetricsF metrics(button == bench.temporary ? PromptPrimaryButtonBody::labelFont(button->font())
                                                              : button->font());
        const int padding = button == bench.temporary ? 24 : 16;
        EXPECT_EQ(hint.width(), int(std::ceil(metrics.horizontalAdvance(button->text()))) + button->iconSize().width()
                                    + PromptCapsuleFace::kIconSpacing + padding);
        // Given that width, the whole label shows; given less, it is cut.
        EXPECT_EQ(button->size(), hint);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const auto face = [&] {
            QStyleOptionButton configuration = option;
            // Forced enabled so the face compared is the at-rest one whatever state initFrom
            // copied.
            configuration.state |= QStyle::State_Enabled;
            return button == bench.temporary
                ? PromptPrimaryButtonBody(configuration, {}).face(button->font())
                : PromptDestructiveButtonStyle{}.face(configuration, button->font());
        }();
        option.rect = QRect(QPoint(0, 0), hint);
        EXPECT_EQ(face.shownText(option), button->text());
        // Ten pixels short of the hint, the label must be elided and end in the horizontal
        // ellipsis character.
        option.rect.setWidth(hint.width() - 10);
        EXPECT_TRUE(face.shownText(option).endsWith(QChar(0x2026)));
    }
}

// The primary label is black or white depending only on the accent; a mid grey of 107 still takes
// white, and a light blue on a dark theme takes black.
TEST(PromptStyles, PrimaryLabelIsBlackOrWhiteByTheAccent)
{
    struct Case {
        const char* name;
        QColor window;
        QColor accent;
        QColor label;
    };
    const Case cases[] = {
        {"a light yellow accent", kLightWindow, QColor(255, 204, 0), Qt::black},
        {"a deep blue accent", kLightWindow, QColor(0, 60, 160), Qt::white},
        {"a mid grey accent takes white", kDarkWindow, QColor(107, 107, 107), Qt::white},
        {"a light blue accent on a dark theme", kDarkWindow, QColor(61, 174, 233), Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPalette palette = paletteOf(c.window, c.window == kLightWindow ? QColor(20, 20, 20) : QColor(235, 235, 235), c.accent);
        // labelColor is checked from the palette alone before the same palette is painted on a
        // bench.
        EXPECT_EQ(PromptPrimaryButtonBody::labelColor(palette), c.label);
        ButtonBench bench(palette, {});
        const QImage picture = bench.picture();
        const QRect face = bench.temporary->geometry();
        // The label's area, clear of the window showing at the capsule's round ends.
        const QRect label = face.adjusted(14, 5, -14, -5);
        const QColor other = c.label == QColor(Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
        // Over 20 pixels within 40 of the label colour, and none within 40 of the opposite one, so
        // anti-aliased label edges cannot be mistaken for the other colour.
        EXPECT_GT(pixelsNear(picture, label, c.label, 40), 20);
        EXPECT_EQ(pixelsNear(picture, label, other, 40), 0);
        // The fill is the accent: at the capsule's left end, clear of the label.
        EXPECT_TRUE(near(picture.pixelColor(face.left() + 6, face.center().y()), c.accent))
            << describe(picture.pixelColor(face.left() + 6, face.center().y()));
    }
}

// At normal contrast the top edge at mid-width shows the fill: the accent, or red at 0.12 over the
// window; with increased contrast it shows the border: text colour or full red.
TEST(PromptStyles, IncreasedContrastGivesBothCapsulesABorder)
{
    const QColor text(20, 20, 20);
    const QColor accent(48, 140, 198);
    for (const bool increased : {false, true}) {
        SCOPED_TRACE(increased);
        ButtonBench bench(paletteOf(kLightWindow, text, accent),
                          {.reduceTransparency = false, .increaseContrast = increased});
        const QImage picture = bench.picture();
        const QColor red = resolvedColor(destructiveRed, bench.window.palette());
        // The top edge, half way along, is the border's top line.
        const QRect primary = bench.temporary->geometry();
        const QColor primaryTop = picture.pixelColor(primary.center().x(), primary.top());
        EXPECT_TRUE(near(primaryTop, increased ? text : accent)) << describe(primaryTop);
        const QRect destructive = bench.trash->geometry();
        const QColor destructiveTop = picture.pixelColor(destructive.center().x(), destructive.top());
        EXPECT_TRUE(near(destructiveTop, increased ? red : blend(red, kLightWindow, 0.12))) << describe(destructiveTop);
        EXPECT_TRUE(testing::saveArtifact(picture, QStringLiteral("popup"),
                                          increased ? QStringLiteral("buttons-increased-contrast")
                                                    : QStringLiteral("buttons-standard")));

        // The other setting, applied to the same button, takes the place of the first.
        PromptPrimaryButtonStyle{{.reduceTransparency = false, .increaseContrast = !increased}}.apply(bench.temporary);
        EXPECT_EQ(bench.temporary->findChildren<PromptCapsuleStyle*>().size(), 1);
        const QImage changed = bench.picture();
        EXPECT_TRUE(near(changed.pixelColor(primary.center().x(), primary.top()), increased ? accent : text));
        // Still two rings in the window, one per styled button, so reapplying a style does not add
        // rings.
        EXPECT_EQ(bench.window.findChildren<PromptFocusRing*>().size(), 2);
    }
}

// Expected fills: pressed primary is the accent at 0.75 over the window, pressed destructive is
// red at alpha 0.24; disabled primary is at 0.5, and disabled destructive is 0.12 × 0.5 = 0.06.
TEST(PromptStyles, PressedAndDisabledFacesAreDimmed)
{
    const QColor accent(48, 140, 198);
    ButtonBench bench(paletteOf(kLightWindow, QColor(20, 20, 20), accent), {});
    const auto fillOf = [&](QPushButton* button) {
        const QRect face = button->geometry();
        return bench.picture().pixelColor(face.left() + 6, face.center().y());
    };
    const QColor red = resolvedColor(destructiveRed, bench.window.palette());
    EXPECT_TRUE(near(fillOf(bench.temporary), accent));
    bench.temporary->setDown(true);
    bench.trash->setDown(true);
    EXPECT_TRUE(near(fillOf(bench.temporary), blend(accent, kLightWindow, 0.75))) << describe(fillOf(bench.temporary));
    EXPECT_TRUE(near(fillOf(bench.trash), blend(red, kLightWindow, 0.24))) << describe(fillOf(bench.trash));
    bench.temporary->setDown(false);
    bench.trash->setDown(false);
    bench.temporary->setEnabled(false);
    bench.trash->setEnabled(false);
    EXPECT_TRUE(near(fillOf(bench.temporary), blend(accent, kLightWindow, 0.5))) << describe(fillOf(bench.temporary));
    EXPECT_TRUE(near(fillOf(bench.trash), blend(red, kLightWindow, 0.06))) << describe(fillOf(bench.trash));
}

// The window must be active for keyboard focus to show; the unstyled inbox button has no ring at
// all.
TEST(PromptStyles, FocusRingFollowsKeyboardFocus)
{
    const QColor accent(48, 140, 198);
    ButtonBench bench(paletteOf(kLightWindow, QColor(20, 20, 20), accent), {});
    bench.window.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bench.window.isActiveWindow());
    ASSERT_NE(PromptFocusRing::of(bench.temporary), nullptr);
    ASSERT_NE(PromptFocusRing::of(bench.trash), nullptr);
    EXPECT_EQ(PromptFocusRing::of(bench.inboxTrash), nullptr);

    // Samples straight above the middle of a control: 1 to 4 pixels out is the ring's band.
    const auto above = [&](const QImage& picture, QWidget* control, int distance) {
        return picture.pixelColor(control->geometry().center().x(), control->geometry().top() - distance);
    };
    bench.temporary->setFocus(Qt::TabFocusReason);
    QImage picture = bench.picture();
    EXPECT_TRUE(testing::saveArtifact(picture, QStringLiteral("popup"), QStringLiteral("buttons-focused")));
    // Two and three pixels above the focused button fall in the ring's band; six above is past it
    // and shows the window.
    for (const int distance : {2, 3})
        EXPECT_TRUE(near(above(picture, bench.temporary, distance), accent)) << distance;
    EXPECT_TRUE(near(above(picture, bench.temporary, 6), kLightWindow));
    EXPECT_TRUE(near(above(picture, bench.trash, 2), kLightWindow));

    // Moving focus hides the first button's ring and shows the second's.
    bench.trash->setFocus(Qt::TabFocusReason);
    picture = bench.picture();
    EXPECT_TRUE(near(above(picture, bench.temporary, 2), kLightWindow));
    EXPECT_TRUE(near(above(picture, bench.trash, 2), accent));

    // The ring goes with its control.
    delete bench.trash;
    EXPECT_EQ(bench.window.findChildren<PromptFocusRing*>().size(), 1);
}

// The desktop's compositing starting or stopping gives the popup's buttons a new style while the
// popup is shown: the focused button keeps its ring, and Tab still moves it.
TEST(PromptStyles, FocusRingsOutliveAStyleChange)
{
    const QColor accent(48, 140, 198);
    ButtonBench bench(paletteOf(kLightWindow, QColor(20, 20, 20), accent), {});
    bench.window.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bench.window.isActiveWindow());
    const auto above = [&](const QImage& picture, QWidget* control) {
        return picture.pixelColor(control->geometry().center().x(), control->geometry().top() - 2);
    };
    bench.temporary->setFocus(Qt::TabFocusReason);
    // Both settings are applied in turn while temporary holds focus; the loop ends by giving focus
    // back to temporary so the next round starts the same way.
    for (const bool reduceTransparency : {true, false}) {
        SCOPED_TRACE(reduceTransparency);
        const Appearance changed{.reduceTransparency = reduceTransparency, .increaseContrast = false};
        PromptPrimaryButtonStyle{changed}.apply(bench.temporary);
        PromptDestructiveButtonStyle{changed}.apply(bench.trash);
        QCoreApplication::processEvents();
        // After the restyle the focused button must still have a ring, and it must be visible
        // without focus being set again.
        ASSERT_TRUE(PromptFocusRing::of(bench.temporary));
        EXPECT_TRUE(PromptFocusRing::of(bench.temporary)->isVisible());
        QImage picture = bench.picture();
        EXPECT_TRUE(near(above(picture, bench.temporary), accent)) << describe(above(picture, bench.temporary));
        if (!reduceTransparency) {
            EXPECT_TRUE(testing::saveArtifact(picture, QStringLiteral("popup"), QStringLiteral("focus-ring-after-style-change")));
        }

        bench.trash->setFocus(Qt::TabFocusReason);
        picture = bench.picture();
        EXPECT_TRUE(near(above(picture, bench.trash), accent)) << describe(above(picture, bench.trash));
        EXPECT_TRUE(near(above(picture, bench.temporary), kLightWindow));
        bench.temporary->setFocus(Qt::TabFocusReason);
    }
}

// A plain ring is the control grown by 4 on each side: 10,10 28 by 28 becomes 6,6 36 by 36.
// Attaching a second time replaces the first ring, so one ring remains after both shapes.
TEST(PromptStyles, FocusRingBandForEachShape)
{
    QWidget parent;
    QWidget control(&parent);
    control.setGeometry(10, 10, 28, 28);
    parent.show();
    for (const PromptShape shape : {PromptShape::capsule, PromptShape::circle}) {
        PromptFocusRing* ring = PromptFocusRing::attach(&control, shape);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(PromptFocusRing::of(&control), ring);
        EXPECT_EQ(ring->shape(), shape);
        EXPECT_EQ(ring->geometry(), QRect(6, 6, 36, 36));
        const QPainterPath band = ring->band();
        // Ring coordinates: the control spans 4 to 32.
        EXPECT_TRUE(band.contains(QPointF(18, 1.5)));
        EXPECT_TRUE(band.contains(QPointF(18, 2.5)));
        EXPECT_FALSE(band.contains(QPointF(18, 3.5)));
        EXPECT_FALSE(band.contains(QPointF(18, 18)));
    }
    EXPECT_EQ(parent.findChildren<PromptFocusRing*>().size(), 1);
    // A screen reader finds the control and nothing beside it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&parent);
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 1);
    EXPECT_EQ(accessible->child(0)->object(), &control);
    // The ring follows the control's geometry: 20,10 60 by 28 puts it at 16,6 68 by 36.
    control.setGeometry(20, 10, 60, 28);
    EXPECT_EQ(PromptFocusRing::of(&control)->geometry(), QRect(16, 6, 68, 36));
    // A top-level widget gets no ring; attach returns null.
    EXPECT_EQ(PromptFocusRing::attach(&parent, PromptShape::circle), nullptr) << "a window has no ring";
}

// A contrasting ring grows the control by 5 rather than 4: 10,10 28 by 28 becomes 5,5 38 by 38.
// Along the centre line, edges sit at 0.5 and 4.5 with the band between them at 1.5 and 3.5.
TEST(PromptStyles, AContrastingRingReachesOnePixelFurtherWithAnEdgeOnEitherSide)
{
    QWidget parent;
    QWidget control(&parent);
    control.setGeometry(10, 10, 28, 28);
    parent.show();
    // A plain ring is attached first, so the contrasting one must take its place.
    PromptFocusRing::attach(&control, PromptShape::circle);
    PromptFocusRing* ring = PromptFocusRing::attach(&control, PromptShape::circle, PromptFocusRing::Edge::contrasting);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(parent.findChildren<PromptFocusRing*>().size(), 1) << "the plain ring gave way";
    EXPECT_EQ(ring->geometry(), QRect(5, 5, 38, 38));
    // Ring coordinates: the control spans 5 to 33; along the vertical through its centre.
    struct Case {
        double y;
        bool edge;
        bool band;
    };
    const Case cases[] = {{0.5, true, false}, {1.5, false, true}, {3.5, false, true}, {4.5, true, false}, {19, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ring->contrastingEdge().contains(QPointF(19, c.y)), c.edge) << c.y;
        EXPECT_EQ(ring->band().contains(QPointF(19, c.y)), c.band) << c.y;
    }
}

// For each theme, both the styled and the desktop-styled button switch text and icon with
// setDeletes and draw in the destructive red; the desktop-styled one must show no pixel in the
// palette's ButtonText colour.
TEST(MoveToTrashButton, ReadsDeleteWhenItDeletesAndIsDrawnInRed)
{
    for (const QColor& window : {kLightWindow, kDarkWindow}) {
        SCOPED_TRACE(describe(window));
        ButtonBench bench(paletteOf(window, window == kLightWindow ? QColor(20, 20, 20) : QColor(235, 235, 235),
                                    QColor(48, 140, 198)),
                          {});
        const QColor red = resolvedColor(destructiveRed, bench.window.palette());
        for (const bool deletes : {false, true}) {
            bench.trash->setDeletes(deletes);
            bench.inboxTrash->setDeletes(deletes);
            EXPECT_EQ(bench.inboxTrash->text(), deletes ? QStringLiteral("Delete") : QStringLiteral("Move to Trash"));
            EXPECT_EQ(bench.inboxTrash->icon().name(), deletes ? QStringLiteral("trash.slash") : QStringLiteral("trash"));
            // The text changes length between the two states, so the window is resized to the new
            // hints before grabbing.
            bench.window.adjustSize();
            const QImage picture = bench.picture();
            EXPECT_GT(pixelsNear(picture, bench.trash->geometry(), red, 40), 20);
            EXPECT_GT(pixelsNear(picture, bench.inboxTrash->geometry(), red, 40), 20);
            EXPECT_EQ(pixelsNear(picture, bench.inboxTrash->geometry(), bench.window.palette().color(QPalette::ButtonText), 40), 0);
        }
        if (window == kDarkWindow) {
            EXPECT_TRUE(testing::saveArtifact(bench.picture(), QStringLiteral("popup"), QStringLiteral("buttons-dark")));
        }
    }
}

TEST(MoveToTrashButton, RunsItsActionOncePerClick)
{
    ButtonBench bench(paletteOf(kLightWindow, QColor(20, 20, 20), QColor(48, 140, 198)), {});
    bench.trash->click();
    EXPECT_EQ(bench.actions, 1);
    // A disabled button's click runs no action, so the count stays at 1.
    bench.trash->setEnabled(false);
    bench.trash->click();
    EXPECT_EQ(bench.actions, 1);
    // Clicks the button built with an empty action; nothing is asserted about it.
    bench.inboxTrash->click(); // no action given
}

} // namespace
} // namespace quillfern
