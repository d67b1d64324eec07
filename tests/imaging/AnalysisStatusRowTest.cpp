/*
 * Tests AnalysisStatusRow, which shows one status for a screenshot from its failure, retry flag,
 * description, analysing state, availability and surface. The first test walks a case table in
 * which each case stands for a rule and the earlier rule wins: analysing over failure, failure
 * over description, then availability. The same row is rebuilt for every case with setInputs, so
 * nothing may stay from an earlier case. Other tests click the button while the row rebuilds
 * itself, check that wrapping makes a narrow row taller, and render every state at several widths
 * in a light and a dark palette to check that no text is cut and icons follow the palette colour.
 */
#include "imaging/AnalysisStatusRow.h"
#include "records/AnalysisFailureCode.h"
#include "support/Artifacts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quillfern;

namespace {

// Empty label texts are skipped, so a row that shows only an icon or nothing gives an empty list.
QStringList labelTexts(const AnalysisStatusRow& row)
{
    QStringList texts;
    for (auto* label : row.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts;
}

QStringList buttonTexts(const AnalysisStatusRow& row)
{
    QStringList texts;
    for (auto* button : row.findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}

// Built with fromUtf8 because the texts hold a non-ASCII ellipsis and apostrophe.
const QString kAnalyzing = QString::fromUtf8("Analyzing screenshot…");
const QString kUnavailable = QString::fromUtf8(
    "No local model server with a vision model is running, so there’s no description. Extract Text still works.");
const QString kBusyText =
    QString::fromUtf8("The on-device model was busy, so no description was created. You can rename the screenshot yourself.");

} // namespace

TEST(AnalysisStatusRow, ShowsTheFirstMatchingRule)
{
    using A = AnalysisAvailability;
    using S = AnalysisStatusSurface;
    struct Case {
        const char* name;
        std::optional<AnalysisFailureCode> failure;
        std::optional<bool> retryable;
        std::optional<QString> description;
        bool analyzing;
        A availability;
        S surface;
        bool action;
        QStringList texts;
        QStringList buttons;
    };
    const auto busy = AnalysisFailureCode::busy;
    // Order: analysing, then failure, then description, then availability by surface; a case with
    // several inputs set shows only the earliest rule.
    const Case cases[] = {
        {"analysing beats failure and description", busy, true, QString("d"), true, A::enabled, S::inbox, true,
            {kAnalyzing}, {}},
        {"failure with retry", busy, std::nullopt, std::nullopt, false, A::enabled, S::inbox, true, {kBusyText},
            {"Analyze Again"}},
        {"failure not retryable", busy, false, std::nullopt, false, A::enabled, S::inbox, true, {kBusyText}, {}},
        {"failure while turned off", busy, true, std::nullopt, false, A::turnedOff, S::inbox, true, {kBusyText}, {}},
        {"failure without action", busy, true, std::nullopt, false, A::enabled, S::popup, false, {kBusyText}, {}},
        {"failure beats description", busy, true, QString("d"), false, A::enabled, S::inbox, true, {kBusyText},
            {"Analyze Again"}},
        {"description shows nothing", std::nullopt, std::nullopt, QString("d"), false, A::turnedOff, S::inbox, true,
            {}, {}},
        {"inbox, enabled, action", std::nullopt, std::nullopt, std::nullopt, false, A::enabled, S::inbox, true,
            {"No description yet."}, {"Analyze"}},
        {"inbox, enabled, no action", std::nullopt, std::nullopt, std::nullopt, false, A::enabled, S::inbox, false,
            {"No description yet."}, {}},
        {"popup, enabled", std::nullopt, std::nullopt, std::nullopt, false, A::enabled, S::popup, true, {}, {}},
        {"popup, turned off", std::nullopt, std::nullopt, std::nullopt, false, A::turnedOff, S::popup, false,
            {"Image analysis is off."}, {}},
        {"inbox, turned off", std::nullopt, std::nullopt, std::nullopt, false, A::turnedOff, S::inbox, true,
            {"Image analysis is off."}, {}},
        {"popup, unavailable", std::nullopt, std::nullopt, std::nullopt, false, A::unavailable, S::popup, true, {}, {}},
        {"inbox, unavailable", std::nullopt, std::nullopt, std::nullopt, false, A::unavailable, S::inbox, true,
            {kUnavailable}, {}},
    };
    // One row for all cases, so a label or button left from an earlier case would fail the later
    // comparisons.
    AnalysisStatusRow row;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenshotItem item;
        item.analysisFailure = c.failure;
        item.analysisRetryable = c.retryable;
        item.imageDescription = c.description;
        // One row, rebuilt for every case: nothing of an earlier case may stay.
        row.setInputs(item, c.analyzing, c.availability, c.surface, c.action ? std::function<void()>([] {}) : nullptr);
        EXPECT_EQ(labelTexts(row), c.texts);
        EXPECT_EQ(buttonTexts(row), c.buttons);
        // The row counts as empty exactly when it shows no label text, as in the description case
        // and the popup cases with nothing to say.
        EXPECT_EQ(row.isEmpty(), c.texts.isEmpty());
        // Plain text format, so texts are never read as markup.
        for (auto* label : row.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(AnalysisStatusRow, ButtonsRunTheActionAndTheUnavailableTextWraps)
{
    AnalysisStatusRow row;
    int runs = 0;
    ScreenshotItem item;
    // The action rebuilds the row from inside its own click, which replaces the button being
    // clicked.
    row.setInputs(item, false, AnalysisAvailability::enabled, AnalysisStatusSurface::inbox, [&] {
        ++runs;
        // The caller rebuilds the row from inside the click, as the model's change does.
        ScreenshotItem analysing;
        row.setInputs(analysing, true, AnalysisAvailability::enabled, AnalysisStatusSurface::inbox, nullptr);
    });
    auto buttons = row.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    EXPECT_EQ(runs, 1);
    // After the click the row shows the analysing text, and its accessible name follows.
    EXPECT_EQ(labelTexts(row), QStringList{kAnalyzing});
    EXPECT_EQ(row.accessibleName(), kAnalyzing);

    row.setInputs(item, false, AnalysisAvailability::unavailable, AnalysisStatusSurface::inbox, nullptr);
    const int wide = row.heightForWidth(900);
    // At 160 pixels the unavailable text must wrap onto more lines, so it needs more height than
    // at 900.
    const int narrow = row.heightForWidth(160);
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, wide);
}

namespace {

QPalette lightPalette()
{
    QPalette p;
    // setColor without a group sets the role for every colour group.
    p.setColor(QPalette::Window, QColor(246, 246, 246));
    p.setColor(QPalette::WindowText, QColor(20, 20, 20));
    p.setColor(QPalette::Button, QColor(236, 236, 236));
    p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    p.setColor(QPalette::PlaceholderText, QColor(110, 110, 110));
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Window, QColor(40, 40, 42));
        p.setColor(group, QPalette::WindowText, QColor(235, 235, 235));
        p.setColor(group, QPalette::Base, QColor(30, 30, 30));
        p.setColor(group, QPalette::Text, QColor(235, 235, 235));
        p.setColor(group, QPalette::Button, QColor(70, 70, 72));
        p.setColor(group, QPalette::ButtonText, QColor(240, 240, 240));
        p.setColor(group, QPalette::PlaceholderText, QColor(160, 160, 160));
        p.setColor(group, QPalette::Light, QColor(90, 90, 92));
        p.setColor(group, QPalette::Dark, QColor(20, 20, 20));
        p.setColor(group, QPalette::Mid, QColor(55, 55, 57));
    }
    return p;
}

// Every opaque pixel of the icon has the colour.
bool iconIsDrawnIn(const QIcon& icon, const QColor& color)
{
    // A 32 by 32 pixmap converted to ARGB32 so that each pixel gives its alpha directly.
    const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Edge pixels that are not fully opaque are skipped: their colour is blended.
            if (qAlpha(pixel) != 255)
                continue;
            ++opaque;
            if (QColor(pixel).rgb() != color.rgb())
                return false;
        }
    }
    // An icon with no opaque pixel fails, so a blank icon cannot pass.
    return opaque > 0;
}

} // namespace

// The row in a window of the given width, as tall as it asks to be at that width.
class AnalysisStatusRowLayout : public ::testing::Test {
protected:
    AnalysisStatusRowLayout()
    {
        // The window's layout holds the row with 12 pixel sides and 10 pixel top and bottom
        // margins.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(row);
        window.show();
    }

    QImage render(int width)
    {
        // The content replaced by the last change goes now, not at the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Activated before the resize so heightForWidth reflects the new content, and after it so
        // children have their geometry before the grab.
        window.layout()->activate();
        window.resize(width, window.heightForWidth(width));
        window.layout()->activate();
        return window.grab().toImage();
    }

    // Every text of the row is shown whole within its own rectangle, and that lies inside the row,
    // which lies inside the window.
    void expectWholeTexts(const std::string& state, int width)
    {
        SCOPED_TRACE(state);
        // A width other than the one offered means the row's minimum is wider than that width.
        EXPECT_EQ(window.width(), width) << "the row asks for more width than offered";
        const QRect rowArea(row->mapTo(&window, QPoint(0, 0)), row->size());
        EXPECT_TRUE(window.rect().contains(rowArea));
        const auto insideRow = [&](const QWidget* w) {
            return row->rect().contains(QRect(w->mapTo(row, QPoint(0, 0)), w->size()));
        };
        int texts = 0;
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(row) || label->text().isEmpty())
                continue;
            ++texts;
            const QRect area = label->contentsRect();
            // Measuring in a very tall rectangle at the label's width with word wrap gives the
            // size the whole text needs.
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, area.width(), 100000),
                                                                   int(label->alignment()) | Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.width(), area.width()) << label->text().toStdString();
            EXPECT_LE(needed.height(), area.height()) << label->text().toStdString();
            EXPECT_TRUE(insideRow(label)) << label->text().toStdString();
        }
        for (const QPushButton* button : row->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(row))
                continue;
            ++texts;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_GE(button->height(), button->sizeHint().height()) << button->text().toStdString();
            EXPECT_TRUE(insideRow(button)) << button->text().toStdString();
        }
        // A row that says it is empty must show no text or button, and a row with content must
        // show at least one.
        EXPECT_EQ(texts > 0, !row->isEmpty());
    }

    QWidget window;
    // Raw new: once added to the window's layout the row becomes a child of the window and is
    // deleted with it.
    AnalysisStatusRow* row = new AnalysisStatusRow;
};

TEST_F(AnalysisStatusRowLayout, EveryStateShowsItsWholeTextAtEveryWidthAndInBothPalettes)
{
    using A = AnalysisAvailability;
    using S = AnalysisStatusSurface;
    struct State {
        const char* name;
        bool analyzing;
        std::optional<AnalysisFailureCode> failure;
        A availability;
        bool action;
    };
    // The analysing state comes first: what it sets must not stay for the states after it.
    const State states[] = {
        { "analyzing", true, std::nullopt, A::enabled, true },
        { "unavailable", false, std::nullopt, A::unavailable, true },
        { "failed-retry", false, AnalysisFailureCode::busy, A::enabled, true },
        { "failed", false, AnalysisFailureCode::contentBlocked, A::turnedOff, true },
        { "no-description", false, std::nullopt, A::enabled, true },
        { "turned-off", false, std::nullopt, A::turnedOff, false },
    };
    // Each palette is set on the window, and the row's texts and icons must take it.
    const std::pair<const char*, QPalette> palettes[] = { { "light", lightPalette() }, { "dark", darkPalette() } };
    for (const auto& [paletteName, palette] : palettes) {
        window.setPalette(palette);
        // Paints the window's background, so the saved pictures show the palette.
        window.setAutoFillBackground(true);
        for (const State& state : states) {
            // Widths from 200 to 600, so each text is checked wrapped and unwrapped.
            for (int width : { 200, 280, 360, 600 }) {
                ScreenshotItem item;
                item.analysisFailure = state.failure;
                row->setInputs(item, state.analyzing, state.availability, S::inbox,
                               state.action ? std::function<void()>([] {}) : nullptr);
                const QImage picture = render(width);
                const QString name = QStringLiteral("%1-%2-%3").arg(state.name).arg(width).arg(paletteName);
                expectWholeTexts(name.toStdString(), width);
                // saveArtifact reports whether the picture could be written.
                EXPECT_TRUE(quillfern::testing::saveArtifact(picture, QStringLiteral("status-row"), name));
            }
        }
    }
}

TEST_F(AnalysisStatusRowLayout, IconsTakeTheirColourFromThePaletteWhenPainted)
{
    ScreenshotItem item;
    item.analysisFailure = AnalysisFailureCode::busy;
    // A retryable failure gives exactly one button, Analyze Again, with an icon.
    row->setInputs(item, false, AnalysisAvailability::enabled, AnalysisStatusSurface::inbox, [] {});
    render(360);
    const auto buttons = row->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    const QPushButton* retry = buttons.front();
    // Back to light at the end, so an icon that kept the dark colour would fail.
    for (const QPalette& palette : { lightPalette(), darkPalette(), lightPalette() }) {
        // No rebuild: the palette alone changes, as when the desktop switches to dark.
        window.setPalette(palette);
        // The icon must be drawn in the palette's button text colour in each palette.
        EXPECT_TRUE(iconIsDrawnIn(retry->icon(), palette.color(QPalette::ButtonText)));
    }
}
