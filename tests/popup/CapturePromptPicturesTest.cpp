/*
 * Renders the real decision panel through PopupHarness over a flat backdrop, saves a picture of
 * each popup state as an artifact, and checks the colours of chosen pixels. SetUp writes a painted
 * 1920×1080 desktop as the screenshot's PNG file, adds its record and gives it an image
 * description. present shows the popup for that record, puts a palette with the given highlight on
 * the panel, and lets time and events run. picture paints the panel onto an opaque image, and save
 * stores that picture and returns it for pixel checks. Tests that show the popup a second time
 * resolve the prompt first.
 */
#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptView.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptFocusRing.h"
#include "support/Artifacts.h"
#include "support/ColorMatch.h"
#include "support/ImagingFixtures.h"
#include "support/PopupHarness.h"
#include "support/ScreenshotPainter.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

// The popup as a person sees it, on the real panel over a backdrop: pictures of each state for a
// reviewer (build/artifacts/popup/), and checks of the pixels that matter.

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;

// The backdrop fills whatever the panel leaves transparent. Window and text are the palette
// colours, so expected colours such as the glass blend and the contrast border are computed from
// them.
const QColor kBackdrop(96, 120, 150);
const QColor kWindow(239, 239, 239);
const QColor kText(28, 28, 28);

// Starts from the application palette and fixes the window, button, base, text and highlight
// roles, so the expected pixels do not depend on the desktop theme the tests run under.
QPalette popupPalette(const QColor& accent)
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, kWindow);
    palette.setColor(QPalette::Base, Qt::white);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, kText);
    palette.setColor(QPalette::Highlight, accent);
    return palette;
}

class PopupPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = &h.make();
        // A screenshot worth looking at: a painted desktop with windows.
        const QImage desktop = painting::paintedDesktop(QSize(1920, 1080), 11);
        // The ASSERT stops SetUp if the PNG cannot be written, before a record is added for a file
        // that is not there.
        ASSERT_TRUE(writeFile(h.model.file(QStringLiteral("Screenshot 2025-03-14 at 09.41.07.png")).toLocalFile(),
                              encoded(desktop, "png")));
        item = h.addRecord(QStringLiteral("Screenshot 2025-03-14 at 09.41.07.png"));
        std::vector<ScreenshotItem> items = model->items();
        items.front().imageDescription = QStringLiteral("A code editor beside two documents and a terminal on a "
                                                        "purple desktop.");
        model->setItems(items);
    }

    // Shows the popup for the record with `accent` as the desktop's highlight and lets it settle.
    void present(const QColor& accent = QColor(0, 92, 200))
    {
        h.present(item);
        h.controller->panel()->setPalette(popupPalette(accent));
        // Waits out the same 300 ms action gate as the keyboard tests, then runs Qt events on both
        // sides of settle so that queued events and model updates are all done before a picture is
        // taken.
        h.advance(300ms);
        QApplication::processEvents();
        h.settle();
        QApplication::processEvents();
    }

    CapturePromptView* card() const { return h.controller->hostingView()->card(); }

    // The panel as it shows over the backdrop.
    QImage picture() const
    {
        CaptureDecisionPanel* panel = h.controller->panel();
        // RGB32 has no alpha channel, so every pixel the panel does not paint keeps kBackdrop.
        // render is given only DrawChildren, without DrawWindowBackground, so the panel's own
        // background is not painted over the margin.
        QImage image(panel->size(), QImage::Format_RGB32);
        image.fill(kBackdrop);
        QPainter painter(&image);
        panel->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    QImage save(const QString& state) const
    {
        const QImage image = picture();
        // This is an EXPECT rather than an ASSERT: a failed save marks the test failed but still
        // returns the image for the pixel checks.
        EXPECT_TRUE(saveArtifact(image, QStringLiteral("popup"), state));
        return image;
    }

    PopupHarness h;
    AppModel* model = nullptr;
    ScreenshotItem item;
};

TEST_F(PopupPictures, Normal)
{
    // The queue holds two more records behind the shown one.
    model->setPromptQueue({item.id, h.addRecord("b.png").id, h.addRecord("c.png").id});
    present();
    const QImage image = save(QStringLiteral("normal"));

    // Inside the card only the glass and what lies under it mix: no trace of the shadow.
    const QColor glass = blend(kWindow, kBackdrop, 0.94);
    // The card ends 24 px above the panel's bottom edge, inside the transparent margin. Points 30
    // px in from a corner lie inside the card, past its rounded edge.
    const int cardBottom = image.height() - 24;
    EXPECT_TRUE(near(image.pixelColor(30, cardBottom - 30), glass, 2)) << "near the lower left corner";
    EXPECT_TRUE(near(image.pixelColor(image.width() - 31, 40), glass, 2)) << "near the top right corner";
    // Outside, just below the card, the shadow darkens the backdrop.
    EXPECT_LT(image.pixelColor(image.width() / 2, cardBottom + 3).lightness(), kBackdrop.lightness() - 10);
    EXPECT_TRUE(near(image.pixelColor(2, 2), kBackdrop, 1)) << "the margin's far corner is clear";
}

TEST_F(PopupPictures, LabelOnTheAccentIsBlackOrWhite)
{
    struct Case {
        const char* name;
        QColor accent;
        QColor label;
    };
    const Case cases[] = {
        {"dark blue accent: white label", QColor(0, 70, 160), Qt::white},
        {"yellow accent: black label", QColor(255, 204, 0), Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        present(c.accent);
        const QImage image = picture();
        QWidget* button = card()->temporaryButton();
        const QRect rect(button->mapTo(h.controller->panel(), QPoint(0, 0)), button->size());
        // The label is searched for in the button's rect inset by 12 px across and 4 px down, and
        // more than 20 pixels must lie within 40 of the label colour. The fill uses a 4 px inset
        // and a tolerance of 6, and must cover over a third of the button. For example, a 100×30
        // button needs more than 1000 fill pixels.
        EXPECT_GT(pixelsNear(image, rect.adjusted(12, 4, -12, -4), c.label, 40), 20) << "the label";
        EXPECT_GT(pixelsNear(image, rect.adjusted(4, 4, -4, -4), c.accent, 6), rect.width() * rect.height() / 3)
            << "the fill";
        // Resolving the prompt before the next case lets present show the record afresh with the
        // next accent.
        model->resolvePrompts({item.id});
        h.settle();
    }
}

TEST_F(PopupPictures, FocusedShowsTheRingAroundTemporary)
{
    present();
    QWidget* button = card()->temporaryButton();
    const QRect rect(button->mapTo(h.controller->panel(), QPoint(0, 0)), button->size());
    // ringPixels counts pixels within 30 of the focus colour in two 3×5 strips at the button's
    // vertical centre, one just left of it and one just right, so at most 30 pixels can match.
    const QRect band = rect.adjusted(-3, -3, 3, 3);
    // This equals present's default accent, the palette's Highlight.
    const QColor focus(0, 92, 200);
    const auto ringPixels = [&](const QImage& image) {
        return pixelsNear(image, QRect(band.left(), rect.center().y() - 2, 3, 5), focus, 30)
            + pixelsNear(image, QRect(rect.right() + 1, rect.center().y() - 2, 3, 5), focus, 30);
    };
    EXPECT_EQ(ringPixels(picture()), 0) << "no ring while the popup has no focus";

    h.controller->focus();
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = save(QStringLiteral("focused"));
    EXPECT_GE(ringPixels(focused), 10) << "a band just outside the button";
    EXPECT_TRUE(PromptFocusRing::of(button));
}

// The preview's round buttons sit on the screenshot: their ring is drawn whole, its focus-coloured
// band edged with the window's background on both sides, whatever the picture holds beneath.
TEST_F(PopupPictures, FocusedPreviewButtonsShowTheirWholeRing)
{
    present();
    h.controller->focus();
    QApplication::processEvents();
    const QColor focus(0, 92, 200);
    for (const char* name : {"previewCopyText", "previewShare", "previewExtractWindow"}) {
        SCOPED_TRACE(name);
        auto* button = card()->findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(button);
        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(button->hasFocus());
        PromptFocusRing* ring = PromptFocusRing::of(button);
        ASSERT_TRUE(ring && ring->isVisible());
        EXPECT_EQ(ring->edge(), PromptFocusRing::Edge::contrasting);
        EXPECT_TRUE(ring->parentWidget()->rect().contains(ring->geometry())) << "nothing of it cut off";
        const QImage image = save(QStringLiteral("focused-%1").arg(QLatin1String(name)));

        // Along a line out of the button's top: the window colour, the band, the window colour.
        const QRect rect(button->mapTo(h.controller->panel(), QPoint(0, 0)), button->size());
        // at(n) reads the pixel n rows above the button's top at its horizontal centre. Row 1 must
        // be window colour, rows 2 and 3 the focus band, and row 5 window colour again.
        const int x = rect.center().x();
        const auto at = [&](int outside) { return image.pixelColor(x, rect.top() - outside); };
        EXPECT_TRUE(near(at(1), kWindow, 40)) << "inner edge";
        EXPECT_TRUE(near(at(2), focus, 40) && near(at(3), focus, 40)) << "the band";
        EXPECT_TRUE(near(at(5), kWindow, 40)) << "outer edge";
    }
}

TEST_F(PopupPictures, DetectingAndExtracted)
{
    present();
    model->setPromptWindowExtraction(PromptWindowExtraction{item.id, PromptWindowExtraction::Phase::detecting()});
    h.settle();
    QApplication::processEvents();
    save(QStringLiteral("detecting"));

    model->setPromptWindowExtraction(
        PromptWindowExtraction{item.id, PromptWindowExtraction::Phase::extracted(QRectF(300, 180, 820, 560))});
    // Settle and event processing run twice, so that updates queued while the first pass was
    // handled are drawn as well.
    h.settle();
    QApplication::processEvents();
    h.settle();
    QApplication::processEvents();
    save(QStringLiteral("extracted"));
}

TEST_F(PopupPictures, Error)
{
    present();
    model->setPromptError(ScopedError::make(
        QStringLiteral("Couldn’t Copy Screenshot"),
        QStringLiteral("“Screenshot 2025-03-14 at 09.41.07.png” couldn’t be read, so nothing was copied. Check that the "
                       "file is still in its folder, then try again.")));
    h.settle();
    QApplication::processEvents();
    save(QStringLiteral("error"));
}

TEST_F(PopupPictures, NoThumbnailWithANotice)
{
    model->setShowPopupThumbnail(false);
    present();
    card()->showNotice(QStringLiteral("Text copied"));
    h.settle();
    QApplication::processEvents();
    save(QStringLiteral("no-thumbnail-notice"));
}

TEST_F(PopupPictures, ReduceTransparency)
{
    // Reduce Transparency is combined with no compositing manager, the case in which the panel is
    // drawn solid.
    h.appearance.reduceTransparency = true;
    h.windows->compositing = false;
    present();
    const QImage image = save(QStringLiteral("reduce-transparency"));
    // Solid: the window background exactly, and no shadow where nothing could be see-through.
    EXPECT_TRUE(near(image.pixelColor(30, image.height() - 60), kWindow, 1));
    EXPECT_TRUE(near(image.pixelColor(image.width() / 2, image.height() - 21), kBackdrop, 1));
}

TEST_F(PopupPictures, IncreasedContrast)
{
    h.appearance.increaseContrast = true;
    present();
    const QImage image = save(QStringLiteral("increased-contrast"));
    // A border on the card's inside edge: the primary colour at 60 % over the solid fill.
    const QColor border = blend(kText, kWindow, 0.6);
    const int middle = image.height() / 2;
    EXPECT_TRUE(near(image.pixelColor(24, middle), border, 25)) << "left edge";
    EXPECT_TRUE(near(image.pixelColor(image.width() - 25, middle), border, 25)) << "right edge";
    EXPECT_TRUE(near(image.pixelColor(26, middle), kWindow, 2)) << "inside it, the solid fill";

    // With contrast back to standard, the prompt is resolved and the popup shown again, so the
    // same column is drawn without the border.
    h.appearance.increaseContrast = false;
    model->resolvePrompts({item.id});
    h.settle();
    present();
    EXPECT_FALSE(near(picture().pixelColor(24, middle), border, 25)) << "standard contrast: no border";
}

} // namespace
} // namespace quillfern
