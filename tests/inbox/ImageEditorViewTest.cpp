/*
 * Drives the image editor dialog through a CropEditorFixture. The fixture writes a painted
 * screenshot to disk, adds a record for it, opens the editor in crop or window-extracting mode,
 * and finishes the decode, scan and worker jobs only when a test asks. Each test then checks
 * several things against what a person does with mouse, keys and buttons: the editor's state, the
 * visibility and text of its named child widgets, the announcer's spoken texts and the fixture's
 * pasteboard. Child widgets are found by object name, so renaming one in the editor breaks these
 * lookups. Tests that loop over cases build a fresh fixture per case so no model, scan or
 * clipboard state carries over.
 */
#include "inbox/CropCandidateControls.h"
#include "inbox/CropCanvas.h"
#include "inbox/CropEditorNote.h"
#include "inbox/CropSidePanel.h"
#include "inbox/ImageEditorView.h"
#include "platform/SystemColor.h"
#include "popup/MoveToTrashButton.h"
#include "support/CropEditorFixture.h"
#include "support/CropEditorTexts.h"
#include "support/SameRect.h"
#include "support/ScreenshotPainter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

using Source = WindowShadowMargin::Source;

using quillfern::testing::kCopied;
using quillfern::testing::kEstimated;
using quillfern::testing::kFound;
using quillfern::testing::sameRect;

// Every whole-image bound below, such as {0, 0, 1440, 900} and the 900-pixel height of a copied
// crop, rests on this size.
QImage desktop()
{
    return painting::paintedDesktop(QSize(1440, 900), 7);
}

// Every test reads numbers as in en_US, whatever the machine's locale.
class ImageEditorViewTest : public ::testing::Test {
protected:
    // The current default is kept so TearDown can put it back; otherwise the fixed locale would
    // leak into tests that run later in the same process.
    void SetUp() override
    {
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(previousLocale_); }

    // These helpers look children up by object name through the fixture and return null when no
    // child has that name.
    QPushButton* button(const char* name) { return fixture.child<QPushButton>(name); }
    QLineEdit* field(const char* name) { return fixture.child<QLineEdit>(name); }
    CropEditorNote* note(const char* name) { return fixture.child<CropEditorNote>(name); }
    // Visibility is measured against the editor rather than the screen, so a part counts as shown
    // whenever the editor would show it; a missing child reads as not shown instead of crashing.
    bool shows(const char* name)
    {
        QWidget* widget = fixture.child(name);
        return widget && widget->isVisibleTo(fixture.editor);
    }
    // Returns only the texts in the order they were spoken; tests that need priority or target
    // read the announcements themselves.
    QStringList announced() const { return fixture.harness.announcer.texts(); }

    // Types into a field as a person does: everything in it replaced, then Return.
    void enter(QLineEdit* edit, const QString& text)
    {
        // Focus comes first so the key clicks land in this field and Return is handled there, not
        // by the editor's buttons.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Holds the editor, the model, the announcer, the worker runner and the pasteboard that every
    // test works through.
    CropEditorFixture fixture;

private:
    QLocale previousLocale_;
};

} // namespace

TEST_F(ImageEditorViewTest, CropOpensOnTheWholeImage)
{
    // Opening with false gives the crop mode, titled Crop Screenshot, which runs no window scan;
    // true gives Extract Window, which scans once.
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Shot.png"), desktop()));
    // open returns before the decode has run, so the progress view, the hidden canvas and the
    // disabled actions below are the loading state.
    ImageEditorView* editor = fixture.open(item, false);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Crop Screenshot"));
    EXPECT_EQ(fixture.child<QLabel>("title")->text(), QStringLiteral("Crop Screenshot"));
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor->parentWidget(), &fixture.inbox);
    EXPECT_EQ(editor->size(), QSize(960, 680));
    EXPECT_EQ(editor->minimumSize(), QSize(820, 600));
    EXPECT_TRUE(shows("progress"));
    EXPECT_FALSE(shows("editorRow")) << "no canvas before the decode";
    EXPECT_FALSE(button("saveAsNew")->isEnabled());
    EXPECT_FALSE(button("copyCroppedImage")->isEnabled());
    fixture.saveArtifact(QStringLiteral("crop-loading"));

    // Runs the pending decode, after which the selection starts on the whole image and focus moves
    // to the canvas.
    fixture.finishLoading();
    EXPECT_FALSE(shows("progress"));
    EXPECT_TRUE(shows("editorRow"));
    EXPECT_TRUE(sameRect(editor->state().selection, {0, 0, 1440, 900}));
    EXPECT_FALSE(shows("candidateControls")) << "Crop… makes no scan";
    EXPECT_FALSE(shows("detectionNote"));
    EXPECT_EQ(fixture.scans, 0);
    EXPECT_TRUE(announced().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), fixture.child("canvas")) << "the arrow keys work at once";
    EXPECT_TRUE(button("saveAsNew")->isEnabled());
    EXPECT_TRUE(button("copyCroppedImage")->isEnabled());
    EXPECT_TRUE(button("keepFullScreenshot")->isVisible());
    EXPECT_TRUE(button("replaceOriginal")->isEnabled()) << "the record is current";
    EXPECT_FALSE(shows("replaceNote"));
    EXPECT_EQ(fixture.child<QLabel>("previewSize")->text(), QString::fromUtf8("1440 × 900"));

    auto* canvas = fixture.child<CropCanvas>("canvas");
    // Image points go through the canvas's mapping to widget coordinates, so the drag runs from
    // image (200, 150) to (900, 600) whatever scale the canvas draws at.
    QTest::mousePress(canvas, Qt::LeftButton, {}, canvas->mapping().canvasRect({200, 150, 0, 0}).topLeft().toPoint());
    QTest::mouseMove(canvas, canvas->mapping().canvasRect({900, 600, 0, 0}).topLeft().toPoint());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, canvas->mapping().canvasRect({900, 600, 0, 0}).topLeft().toPoint());
    const QRectF dragged = editor->state().selection;
    // The mapping back from widget pixels rounds, so x may be off by a few pixels and the width of
    // 900 − 200 = 700 by about twice that.
    EXPECT_NEAR(dragged.x(), 200, 3);
    EXPECT_NEAR(dragged.width(), 700, 6);
    // The field and the preview label show the exact selection the drag left, not the requested
    // numbers.
    EXPECT_EQ(field("fieldX")->text(), QString::number(dragged.x()));
    EXPECT_EQ(fixture.child<QLabel>("previewSize")->text(),
              QStringLiteral("%1 × %2").arg(dragged.width()).arg(dragged.height()));
    fixture.saveArtifact(QStringLiteral("crop-dragged"));
    // The artifact at minimum size records how the layout looks at its smallest.
    editor->resize(editor->minimumSize());
    fixture.saveArtifact(QStringLiteral("minimum-size"));
}

// The decoded screenshot and its smaller copies are let go on a worker once the editor goes: the
// pixels live on until that worker's job has run, not a moment on the window's thread.
TEST_F(ImageEditorViewTest, TheEditorsPixelsAreFreedOnAWorker)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Free.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, false);
    // This copy shares the editor's pixel data, so isDetached reports whether anyone else still
    // holds it.
    QImage full = editor->image();
    ASSERT_FALSE(full.isNull());
    ASSERT_FALSE(full.isDetached()) << "the editor holds the pixels";
    const int pendingBefore = fixture.harness.runner.pendingCount();
    delete editor;
    // Deleting the editor queues exactly one job on the runner instead of dropping the data at
    // once.
    EXPECT_EQ(fixture.harness.runner.pendingCount(), pendingBefore + 1);
    EXPECT_FALSE(full.isDetached()) << "the pixels were let go on the window's thread";
    // Only after the queued job runs is this copy the sole holder of the pixels.
    fixture.harness.runner.runAll();
    EXPECT_TRUE(full.isDetached()) << "the worker's job did not let the pixels go";
}

TEST_F(ImageEditorViewTest, ExtractWindowOffersEachWindowFound)
{
    const QRectF first(100, 80, 800, 600);
    const QRectF second(950, 120, 420, 500);
    const QRectF third(40, 700, 300, 150);
    // The three windows carry a measured, an estimated and no shadow, reading the margins as left,
    // top, right and bottom, so one test covers each shadow note.
    fixture.windows = {detectedWindow(first, {22, 15, 22, 28, Source::measured}),
                       detectedWindow(second, {12, 8, 12, 18, Source::estimated}),
                       detectedWindow(third, {0, 0, 0, 0, Source::none})};
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Two.png"), desktop()));
    ImageEditorView* editor = fixture.open(item, true);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Extract Window"));
    EXPECT_TRUE(shows("progress"));
    fixture.finishLoading();

    // Extract Window scans once after the decode, and the first window found becomes the
    // selection.
    EXPECT_EQ(fixture.scans, 1);
    EXPECT_FALSE(shows("progress"));
    ASSERT_TRUE(shows("candidateControls"));
    auto* controls = fixture.child<CropCandidateControls>("candidateControls");
    QComboBox* picker = controls->picker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Possible Window 1"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("Possible Window 3"));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(sameRect(editor->state().selection, first));
    EXPECT_EQ(note("detectionNote")->text(), kFound);
    EXPECT_EQ(note("detectionNote")->symbolName(), QStringLiteral("info.circle"));
    EXPECT_TRUE(note("detectionNote")->isSecondary());
    ASSERT_EQ(fixture.harness.announcer.announcements.size(), 1);
    // The found note is spoken once at high priority and aimed at the application, not at a
    // widget.
    EXPECT_EQ(fixture.harness.announcer.announcements[0].priority, AnnouncementPriority::high);
    EXPECT_EQ(fixture.harness.announcer.announcements[0].element, qApp) << "no element: for the application";
    EXPECT_FALSE(shows("shadowNote")) << "a measured shadow has no note";

    // Shown values never come back as choices: only the person's do.
    picker->setCurrentIndex(1);
    EXPECT_TRUE(sameRect(editor->state().selection, first));
    picker->setCurrentIndex(0);

    picker->setFocus();
    // An arrow key on the focused picker is a choice by the person, so the selection follows it to
    // the second window.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_TRUE(sameRect(editor->state().selection, second));
    EXPECT_EQ(editor->state().selectedCandidate, editor->state().candidates[1].id);
    EXPECT_FALSE(shows("shadowNote")) << "an estimated shadow's note only while the switch is on";

    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_TRUE(sameRect(editor->state().selection, third));
    // The third window's margins are all zero, so the shadow switch is disabled and the note says
    // why.
    EXPECT_FALSE(controls->shadowSwitch()->isEnabled()) << "no shadow to include";
    EXPECT_EQ(note("shadowNote")->text(),
              QString::fromUtf8("No shadow was found around this window, so there is nothing to include."));
    fixture.saveArtifact(QStringLiteral("extract-three-candidates"));
}

TEST_F(ImageEditorViewTest, TheRememberedShadowGrowsTheFirstWindowAndIsSpokenFirst)
{
    struct Case {
        const char* name;
        Source source;
        QStringList said;
    };
    // With the switch remembered on, the first window opens grown by its shadow; an estimated
    // shadow adds its own announcement ahead of the found one.
    const Case cases[] = {
        {"measured", Source::measured, {kFound}},
        {"estimated", Source::estimated, {kEstimated, kFound}},
    };
    for (const Case& c : cases) {
        // A new fixture per case keeps the remembered setting and the announcements of one case
        // out of the next.
        CropEditorFixture f;
        f.model().setRememberedIncludesShadow(true);
        f.windows = {detectedWindow({100, 80, 800, 600}, {22, 15, 22, 28, c.source}),
                     detectedWindow({950, 120, 420, 500}, {12, 8, 12, 18, Source::measured}),
                     detectedWindow({40, 700, 300, 150}, {6, 6, 6, 6, Source::measured})};
        const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Shadow.png"), desktop()));
        ImageEditorView* editor = f.openLoaded(item, true);
        // Grown by margins 22, 15, 22, 28: x = 100 − 22 = 78, y = 80 − 15 = 65, width = 800 + 22 +
        // 22 = 844, height = 600 + 15 + 28 = 643.
        EXPECT_TRUE(sameRect(editor->state().selection, {78, 65, 844, 643})) << c.name;
        EXPECT_EQ(f.harness.announcer.texts(), c.said) << c.name;
        auto* controls = f.child<CropCandidateControls>("candidateControls");
        EXPECT_TRUE(controls->shadowSwitch()->isChecked()) << c.name;
        if (c.source == Source::estimated)
            f.saveArtifact(QStringLiteral("extract-shadow-on-estimated"));

        // Turning it off shrinks the selection back and is remembered for the next editor.
        controls->shadowSwitch()->click();
        EXPECT_TRUE(sameRect(editor->state().selection, {100, 80, 800, 600})) << c.name;
        EXPECT_FALSE(f.model().rememberedIncludesShadow()) << c.name;
        // Switching back on both restores the remembered setting and grows the selection to the
        // same shadow bounds again.
        controls->shadowSwitch()->click();
        EXPECT_TRUE(f.model().rememberedIncludesShadow()) << c.name;
        EXPECT_TRUE(sameRect(editor->state().selection, {78, 65, 844, 643})) << c.name;
    }
}

TEST_F(ImageEditorViewTest, NoWindowFoundSelectsNothingAndSaysWhatToDo)
{
    struct Case {
        const char* name;
        ScreenshotItem::State state;
        bool showsKeep;
        const char* ending;
    };
    // What the note suggests depends on the record: a pending one may still be kept whole, a
    // permanent one has no Keep button and is pointed to Select Whole Image instead.
    const Case cases[] = {
        {"pending", ScreenshotItem::State::pending, true, "or keep the full screenshot."},
        {"saved", ScreenshotItem::State::permanent, false, "or choose Select Whole Image to save a full-size copy."},
    };
    for (const Case& c : cases) {
        CropEditorFixture f;
        const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Empty.png"), desktop()), c.state);
        ImageEditorView* editor = f.openLoaded(item, true);
        // With no window found, the selection is empty rather than the whole image, which hides
        // the size preview and shows the no-preview part.
        EXPECT_TRUE(sameRect(editor->state().selection, QRectF())) << c.name;
        EXPECT_FALSE(f.child("candidateControls")->isVisibleTo(editor)) << c.name;
        auto* detection = f.child<CropEditorNote>("detectionNote");
        EXPECT_TRUE(detection->text().endsWith(QString::fromUtf8(c.ending))) << c.name;
        EXPECT_EQ(detection->symbolName(), QStringLiteral("rectangle.dashed")) << c.name;
        EXPECT_FALSE(detection->isSecondary()) << c.name;
        // The spoken text is the note's own text, said exactly once.
        EXPECT_EQ(f.harness.announcer.texts(), QStringList{detection->text()}) << c.name;
        EXPECT_EQ(f.child<QPushButton>("keepFullScreenshot")->isVisible(), c.showsKeep) << c.name;
        EXPECT_EQ(f.child<QLabel>("previewSize")->isVisible(), false) << c.name;
        EXPECT_TRUE(f.child("noPreview")->isVisible()) << c.name;
        if (c.state == ScreenshotItem::State::pending)
            f.saveArtifact(QStringLiteral("extract-no-window"));
    }
}

TEST_F(ImageEditorViewTest, AFileThatCannotBeReadShowsTheOpenErrorAndNoCanvas)
{
    struct Case {
        const char* name;
        bool truncate;
    };
    // Both cases make the file unreadable only after open, so the editor has already started and
    // the failure comes from the decode.
    for (const Case& c : {Case{"missing", false}, Case{"truncated", true}}) {
        CropEditorFixture f;
        const QUrl url = f.writeScreenshot(QStringLiteral("Gone.png"), desktop());
        const ScreenshotItem item = f.addRecord(url);
        ImageEditorView* editor = f.open(item, true);
        // The file changes between opening the editor and the decode.
        if (c.truncate)
            QFile::resize(url.toLocalFile(), QFile(url.toLocalFile()).size() / 2);
        else
            QFile::remove(url.toLocalFile());
        // The decode now fails, so no canvas appears and no scan is run.
        f.finishLoading();
        auto* error = f.child<CropEditorNote>("errorLabel");
        EXPECT_TRUE(error->isVisible()) << c.name;
        EXPECT_TRUE(error->text().startsWith(QString::fromUtf8("Quillfern couldn’t open this screenshot. The screenshot couldn’t be opened.")))
            << c.name << ": " << error->text().toStdString();
        EXPECT_TRUE(error->text().endsWith(QStringLiteral(" Close this window and try again."))) << c.name;
        EXPECT_EQ(error->symbolName(), QStringLiteral("exclamationmark.triangle.fill"));
        // Mouse selection without keyboard interaction lets the message be copied while Tab passes
        // over it.
        EXPECT_EQ(error->label()->textInteractionFlags(), Qt::TextSelectableByMouse) << "selectable, no Tab stop";
        EXPECT_FALSE(f.child("editorRow")->isVisible()) << c.name;
        EXPECT_FALSE(f.child("progress")->isVisible()) << c.name;
        EXPECT_EQ(f.scans, 0) << c.name;
        EXPECT_FALSE(f.child<QPushButton>("copyCroppedImage")->isEnabled()) << c.name;
        EXPECT_FALSE(f.child<QPushButton>("saveAsNew")->isEnabled()) << c.name;
        EXPECT_FALSE(f.child<QPushButton>("replaceOriginal")->isEnabled()) << c.name;
        // Keep stays enabled even though cropping failed, since it needs no decoded pixels.
        EXPECT_TRUE(f.child<QPushButton>("keepFullScreenshot")->isEnabled()) << c.name;
        EXPECT_TRUE(f.harness.announcer.texts().isEmpty()) << c.name;
        if (!c.truncate)
            f.saveArtifact(QStringLiteral("unreadable-file"));
        // Cancel closes the editor while it shows only the error.
        f.child<QPushButton>("cancel")->click();
        EXPECT_FALSE(editor->isVisible()) << c.name;
    }
}

TEST_F(ImageEditorViewTest, AFailedScanKeepsTheImageWholeWithTheError)
{
    // The decode succeeds but the window scan fails, so the canvas and whole-image selection stay
    // and only the error note reports it.
    fixture.scanFailure = OperationError::unreadable;
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Scan.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, true);
    EXPECT_TRUE(shows("editorRow"));
    EXPECT_TRUE(sameRect(editor->state().selection, {0, 0, 1440, 900}));
    EXPECT_FALSE(shows("candidateControls"));
    // No detection result is stored, which is why neither the candidate controls nor the detection
    // note appear.
    EXPECT_FALSE(editor->state().detection);
    EXPECT_TRUE(note("errorLabel")->text().startsWith(QString::fromUtf8("Quillfern couldn’t open this screenshot.")));
    EXPECT_FALSE(shows("detectionNote"));
    EXPECT_TRUE(announced().isEmpty());
    EXPECT_TRUE(button("saveAsNew")->isEnabled());
}

TEST_F(ImageEditorViewTest, TabGoesThroughTheEditorInReadingOrder)
{
    // Two windows make the candidate picker and shadow switch appear, so they join the tab order
    // between the canvas and the bound fields.
    fixture.windows = {detectedWindow({100, 80, 800, 600}, {22, 15, 22, 28, Source::measured}),
                       detectedWindow({950, 120, 420, 500}, {12, 8, 12, 18, Source::measured})};
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Tab.png"), desktop()));
    fixture.openLoaded(item, true);
    ASSERT_EQ(QApplication::focusWidget(), fixture.child("canvas"));
    QStringList order{QApplication::focusWidget()->objectName()};
    // Thirteen Tab presses walk all thirteen focus stops and land back on the canvas, proving the
    // order wraps.
    for (int step = 0; step < 13; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    const QStringList expected{QStringLiteral("canvas"),          QStringLiteral("candidatePicker"),
                               QStringLiteral("includeShadowSwitch"), QStringLiteral("fieldX"),
                               QStringLiteral("fieldY"),          QStringLiteral("fieldWidth"),
                               QStringLiteral("fieldHeight"),     QStringLiteral("selectWholeImage"),
                               QStringLiteral("keepFullScreenshot"), QStringLiteral("copyCroppedImage"),
                               QStringLiteral("replaceOriginal"), QStringLiteral("cancel"),          QStringLiteral("saveAsNew"),
                               QStringLiteral("canvas")};
    EXPECT_EQ(order, expected);
}

// Return presses the button the person moved the focus to, as Space does; nothing else runs.
TEST_F(ImageEditorViewTest, ReturnPressesTheFocusedButton)
{
    // Each button is pressed in its own fixture, because Keep, Save and Cancel close the editor
    // and Replace opens a question.
    const char* const buttons[] = {"keepFullScreenshot", "copyCroppedImage", "replaceOriginal", "cancel",
                                   "saveAsNew", "selectWholeImage"};
    for (const char* focused : buttons) {
        SCOPED_TRACE(focused);
        CropEditorFixture f;
        const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Keys.png"), desktop()));
        f.windows = {detectedWindow({100, 80, 800, 600}, {22, 15, 22, 28, Source::measured})};
        f.openLoaded(item, true);
        std::map<std::string, int> presses;
        for (const char* name : buttons) {
            auto* each = f.child<QPushButton>(name);
            ASSERT_TRUE(each) << name;
            // Every button gets a counter, so a Return that reaches the default button as well as
            // the focused one shows up as a second entry.
            QObject::connect(each, &QPushButton::clicked, [&presses, name] { ++presses[name]; });
        }
        auto* target = f.child<QPushButton>(focused);
        ASSERT_TRUE(target->isEnabled() && target->isVisible());
        // TabFocusReason makes the focus look as if it came from the keyboard, the case where
        // Return should press the focused button.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        // Only the focused button was pressed, and only once.
        EXPECT_EQ(presses, (std::map<std::string, int>{{focused, 1}}));
        // The Replace question, when it came, is answered no.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* question = qobject_cast<QMessageBox*>(window); question && question->isVisible())
                question->reject();
        }
    }

    // A focused check box switches.
    CropEditorFixture f;
    const ScreenshotItem item = f.addRecord(f.writeScreenshot(QStringLiteral("Keys.png"), desktop()));
    f.windows = {detectedWindow({100, 80, 800, 600}, {22, 15, 22, 28, Source::measured})};
    f.openLoaded(item, true);
    // The switch is reached through the candidate controls rather than by object name.
    QCheckBox* shadow = f.editor->findChild<CropCandidateControls*>()->shadowSwitch();
    ASSERT_TRUE(shadow->isEnabled() && shadow->isVisible());
    const bool before = shadow->isChecked();
    shadow->setFocus(Qt::TabFocusReason);
    // Return toggles the focused check box; the editor staying open shows it did not also save.
    QTest::keyClick(shadow, Qt::Key_Return);
    EXPECT_NE(shadow->isChecked(), before);
    EXPECT_TRUE(f.editor->isVisible()) << "not saved";
}

TEST_F(ImageEditorViewTest, ReturnSavesExceptInAFieldAndEscapeCancels)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Keys.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, false);
    int saves = 0;
    // The counter sits on the button's clicked signal, so it counts a save whether it came from a
    // click or from Return reaching the default.
    QObject::connect(button("saveAsNew"), &QPushButton::clicked, [&] { ++saves; });
    int released = 0;
    // itemReleased must carry the opened record's id and fire once, when the editor closes.
    QObject::connect(editor, &ImageEditorView::itemReleased, [&](const QUuid& id) {
        EXPECT_EQ(id, item.id);
        ++released;
    });

    // On the canvas, Return triggers Save as New Screenshot.
    QTest::keyClick(fixture.child("canvas"), Qt::Key_Return);
    EXPECT_EQ(saves, 1) << "Return on the canvas is Save as New Screenshot";
    // The save runs on a worker, and the actions wait for it.
    fixture.finishLoading();
    // The keypad Enter key carries KeypadModifier and is treated the same as Return.
    QTest::keyClick(fixture.child("canvas"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(saves, 2);

    // Return inside a bound field only commits the typed width: no save, the editor stays open and
    // focus stays in the field.
    enter(field("fieldWidth"), QStringLiteral("250"));
    EXPECT_EQ(saves, 2) << "Return in a field enters the number only";
    EXPECT_EQ(editor->state().selection.width(), 250);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field("fieldWidth"));

    // Escape rejects the dialog, closes it and releases the record.
    QTest::keyClick(fixture.child("canvas"), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(released, 1);
}

// The window picker keeps Return to itself, closed or open: a focused list is no reason to save,
// and the Return that chooses an entry in the open list chooses it and nothing else.
TEST_F(ImageEditorViewTest, ReturnOnTheWindowPickerSavesNothing)
{
    const QRectF first(100, 80, 800, 600);
    const QRectF second(950, 120, 420, 500);
    fixture.windows = {detectedWindow(first, {22, 15, 22, 28, Source::measured}),
                       detectedWindow(second, {12, 8, 12, 18, Source::estimated})};
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Pick.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, true);
    // Counts per button, so any Return that leaks past the picker to an action shows up as a
    // press.
    std::map<std::string, int> presses;
    for (const char* name : {"saveAsNew", "replaceOriginal", "keepFullScreenshot", "copyCroppedImage", "cancel"}) {
        auto* each = button(name);
        ASSERT_TRUE(each) << name;
        QObject::connect(each, &QPushButton::clicked, [&presses, name] { ++presses[name]; });
    }
    // The model's record count is taken now so a crop saved behind the picker's back would show as
    // an extra record.
    const auto itemsBefore = fixture.model().items().size();
    QComboBox* picker = fixture.child<CropCandidateControls>("candidateControls")->picker();
    ASSERT_TRUE(picker->isVisible());
    picker->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), picker);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        // Keypad Enter is sent with KeypadModifier, as a real keypad would send it.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        // Each pass starts from the first window, so the Down in the open list always picks the
        // second.
        picker->setCurrentIndex(0);

        // Closed: the list has the focus.
        QTest::keyClick(picker, key, modifiers);
        EXPECT_TRUE(presses.empty());
        EXPECT_TRUE(editor->isVisible());

        // Open: the key goes where Qt sends it while a list is open, to the open list.
        picker->showPopup();
        // showPopup makes the list the active popup; the keys below go to it.
        QWidget* list = QApplication::activePopupWidget();
        ASSERT_TRUE(list);
        // A null widget lets the key go to whichever widget Qt routes it to while the popup is
        // open, instead of straight to the picker.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Down);
        QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
        EXPECT_FALSE(QApplication::activePopupWidget()) << "the list closed on the key";
        // Down then Return in the open list chose the second window, and the list closed.
        EXPECT_TRUE(sameRect(editor->state().selection, second)) << "the entry was chosen";
        EXPECT_TRUE(presses.empty());
        EXPECT_TRUE(editor->isVisible());
        // The focus goes back to the picker when the list closes.
        EXPECT_EQ(QApplication::focusWidget(), picker);
    }
    // Finishing pending work would surface any save the keys had started, so the record count and
    // the absence of a question are checked after it.
    fixture.finishLoading();
    EXPECT_EQ(fixture.model().items().size(), itemsBefore) << "no crop was saved";
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(window) && window->isVisible()) << "no Replace question";
}

TEST_F(ImageEditorViewTest, FieldEntriesAreStoredAsReadOrLeaveTheSelection)
{
    struct Case {
        const char* text;
        std::optional<double> stored;
    };
    // Numbers are read in en_US, so "1,000" is one thousand and negatives are stored as read; text
    // that is not a number, empty, infinite, NaN or too large for a double ("1e400") leaves the
    // width as it was.
    const Case cases[] = {
        {"250", 250.0}, {"12.5", 12.5},         {"1,000", 1000.0},       {"-5", -5.0},           {"abc", std::nullopt},
        {"", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt},
    };
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Fields.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, false);
    for (const Case& c : cases) {
        // Selecting the whole image first resets the width to 1440, the value every rejected entry
        // must leave.
        button("selectWholeImage")->click();
        enter(field("fieldWidth"), QString::fromUtf8(c.text));
        const double width = editor->state().selection.width();
        // A rejected entry leaves width 1440; for example "abc" gives no value and value_or yields
        // 1440.
        EXPECT_EQ(width, c.stored.value_or(1440)) << c.text;
        // The field is rewritten from the stored width after each entry, so rejected text does not
        // stay in it.
        EXPECT_EQ(field("fieldWidth")->text(), QLocale().toString(width, 'f', 0)) << c.text << ": shown as it stands";
        EXPECT_EQ(editor->state().selection.x(), 0) << c.text << ": the other bounds stay";
    }
    // A huge x puts the whole selection outside the image, so the size preview hides and the
    // no-preview note asks for bounds inside the image.
    enter(field("fieldX"), QStringLiteral("1e30"));
    EXPECT_FALSE(shows("previewSize")) << "a bound far outside the image makes no crop";
    EXPECT_EQ(note("noPreview")->text(), QStringLiteral("Enter bounds inside the image."));
}

TEST_F(ImageEditorViewTest, CopyPutsTheCropOnTheClipboardOnlyOnceItExists)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Copy.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, false);

    // A zero width makes a crop that has no pixels.
    enter(field("fieldWidth"), QStringLiteral("0"));
    button("copyCroppedImage")->click();
    // The copy is attempted on a worker, so its error appears only after pending work runs.
    fixture.finishLoading();
    EXPECT_EQ(note("errorLabel")->text(),
              QString::fromUtf8("The cropped image couldn’t be copied. Choose a crop with a positive width and height inside the image."));
    // A failed copy neither writes to nor clears the pasteboard and says nothing aloud.
    EXPECT_TRUE(fixture.pasteboard.writes.empty());
    EXPECT_EQ(fixture.pasteboard.clearCount, 0);
    EXPECT_TRUE(announced().isEmpty());
    fixture.saveArtifact(QStringLiteral("copy-failed"));

    enter(field("fieldWidth"), QStringLiteral("300"));
    button("copyCroppedImage")->click();
    EXPECT_TRUE(fixture.pasteboard.writes.empty()) << "made on a worker first";
    fixture.finishLoading();
    ASSERT_EQ(fixture.pasteboard.writes.size(), 1u);
    // The copy is written as PNG bytes, so they are decoded here to check size and pixels.
    const QImage copied = QImage::fromData(fixture.pasteboard.writes[0].png, "PNG");
    // Width 300 as entered, height the full 900 of the whole-image selection that was opened.
    EXPECT_EQ(copied.size(), QSize(300, 900));
    // The crop starts at the image's origin, so its pixel (10, 10) matches the source's.
    EXPECT_EQ(copied.pixel(10, 10), editor->image().pixel(10, 10));
    EXPECT_EQ(note("detectionNote")->text(), kCopied);
    // A copy that works hides the error note left by the earlier failed copy.
    EXPECT_FALSE(shows("errorLabel")) << "the copy that worked ends the earlier error";
    EXPECT_EQ(announced(), QStringList{kCopied});
    EXPECT_EQ(fixture.harness.announcer.announcements[0].priority, AnnouncementPriority::high);
}

TEST_F(ImageEditorViewTest, ACopyTheClipboardRefusesIsAFailedCopy)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Refused.png"), desktop()));
    fixture.openLoaded(item, false);
    // The pasteboard is set to refuse writes so the copy fails after the crop has been made.
    fixture.pasteboard.refuses = true;
    button("copyCroppedImage")->click();
    fixture.finishLoading();
    const QString refused = QString::fromUtf8("The cropped image couldn’t be copied. The clipboard didn’t accept the image. "
                                              "Another app may be holding it; try again.");
    // A refused write gets its own message, different from the empty-crop error above.
    EXPECT_EQ(note("errorLabel")->text(), refused);
    EXPECT_FALSE(shows("detectionNote")) << "no message";
    EXPECT_TRUE(announced().isEmpty());
    fixture.saveArtifact(QStringLiteral("copy-refused"));

    // The clipboard takes the next copy: only that is said.
    fixture.pasteboard.refuses = false;
    button("copyCroppedImage")->click();
    fixture.finishLoading();
    EXPECT_EQ(note("detectionNote")->text(), kCopied);
    EXPECT_TRUE(shows("detectionNote"));
    EXPECT_FALSE(shows("errorLabel")) << "no longer couldn't be copied";
    fixture.saveArtifact(QStringLiteral("copy-refused-then-copied"));

    // And refused again: the note of the last copy goes with it.
    fixture.pasteboard.refuses = true;
    // A refusal after a success hides the copied note again, so notes from two different copies
    // never show together.
    button("copyCroppedImage")->click();
    fixture.finishLoading();
    EXPECT_EQ(note("errorLabel")->text(), refused);
    EXPECT_FALSE(shows("detectionNote")) << "no longer copied";
}

TEST_F(ImageEditorViewTest, KeepSavesTheWholeScreenshotAndCloses)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Keep.png"), desktop()));
    // The record waits in the prompt queue, so Keep must also take it out of the queue.
    fixture.model().setPromptQueue({item.id});
    ImageEditorView* editor = fixture.openLoaded(item, false);
    int released = 0;
    QObject::connect(editor, &ImageEditorView::itemReleased, [&] { ++released; });
    // Keep saves synchronously: the record is permanent and the editor accepted before any pending
    // work runs.
    button("keepFullScreenshot")->click();
    ASSERT_EQ(fixture.model().items().size(), 1u);
    EXPECT_EQ(fixture.model().items()[0].state, ScreenshotItem::State::permanent);
    EXPECT_TRUE(fixture.model().promptQueue().empty()) << "the popup no longer waits for it";
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(announced().isEmpty());
}

TEST_F(ImageEditorViewTest, ARecordSavedMeanwhileLosesKeep)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Later.png"), desktop()));
    fixture.openLoaded(item, false);
    EXPECT_TRUE(button("keepFullScreenshot")->isVisible());
    // The record is changed in the model, not through the editor, as another part of the program
    // might do.
    ScreenshotItem saved = fixture.model().items()[0];
    saved.state = ScreenshotItem::State::permanent;
    fixture.model().setItem(0, saved);
    // Lets the model's change notification reach the editor before visibility is checked.
    fixture.harness.loop.runUntilIdle();
    EXPECT_FALSE(button("keepFullScreenshot")->isVisible()) << "redrawn on the model's change";
}

TEST_F(ImageEditorViewTest, TheReplaceConfirmationShowsTheNameAsItIsAndCancelsByDefault)
{
    // The name holds markup, a %1, a %@ and right-to-left letters, so any rich-text reading or
    // placeholder substitution would change what the box shows.
    const QString name = QString::fromUtf8("<b>“%1” %@ שלום<i>.png");
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(name, desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, false);

    // Escape and Return both dismiss only the question: Escape rejects it, Return presses the
    // default button, which is Cancel.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        // askToReplace opens the question and marks the state as confirming until it closes.
        editor->askToReplace();
        QMessageBox* box = editor->replaceConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(editor->state().isConfirmingReplace);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Replace the Original Screenshot?"));
        // The informative text is reached through Qt's own object name for that label.
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        // The expected text inserts the name once, so the box must show the name verbatim inside
        // the sentence.
        EXPECT_EQ(informative->text(), QString::fromUtf8("“%1” moves to the Trash, and the cropped image takes its name. "
                                                         "You can put the original back from the Trash in the file manager.")
                                           .arg(name));
        auto* replace = box->findChild<QPushButton*>(QStringLiteral("confirmReplace"));
        ASSERT_NE(replace, nullptr);
        EXPECT_EQ(box->buttonRole(replace), QMessageBox::DestructiveRole);
        // Cancel is the default button, so a stray Return does not replace the original.
        EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>(QStringLiteral("cancelReplace")));
        if (key == Qt::Key_Escape)
            quillfern::testing::saveArtifact(box->grab().toImage(), QStringLiteral("crop-editor"), QStringLiteral("replace-confirmation"));

        // After the key, the editor drops its pointer to the box and clears the confirming flag.
        QTest::keyClick(box, key);
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(editor->replaceConfirmation(), nullptr);
        EXPECT_FALSE(editor->state().isConfirmingReplace);
        EXPECT_TRUE(editor->isVisible()) << "only the confirmation closes";
    }
}

// At its smallest, with every note it can show, nothing of the editor lies over anything else: the
// notes raise the window's minimum rather than cover the canvas.
TEST_F(ImageEditorViewTest, EveryNoteFitsAtTheMinimumSize)
{
    // An estimated shadow with the switch remembered on brings up the shadow note alongside the
    // detection note.
    fixture.windows = {detectedWindow({100, 80, 800, 600}, {22, 15, 22, 28, Source::estimated})};
    fixture.model().setRememberedIncludesShadow(true);
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Notes.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, true);
    // A refused copy adds the error note to the other notes.
    fixture.pasteboard.refuses = true;
    button("copyCroppedImage")->click();
    // The record's disk went away: Replace Original can no longer act on it.
    fixture.model().setUnavailableItemIDs({item.id});
    // Settles the pending work, including the copy and the availability change, so every note is
    // visible before layout is measured.
    fixture.harness.settle();

    // These are every part the editor can show at once; each must be visible for the overlap check
    // to mean anything.
    const char* const parts[] = {"detectionNote", "candidateControls", "shadowNote", "editorRow",
                                 "replaceNote",   "errorLabel",        "actionRow"};
    for (const char* part : parts)
        ASSERT_TRUE(shows(part)) << part;
    // The extra notes raise only the minimum height; the minimum width stays the editor's
    // constant.
    EXPECT_GT(editor->minimumHeight(), ImageEditorView::kMinimumSize.height()) << "the notes need more room";
    EXPECT_EQ(editor->minimumWidth(), ImageEditorView::kMinimumSize.width());
    editor->resize(editor->minimumSize());
    // Nested layouts may post further layout requests while handling one, so several passes let
    // them settle before geometry is read.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each pair is checked once (b after a), and each part must also lie inside the editor.
    for (std::size_t a = 0; a < std::size(parts); ++a) {
        const QRect one = fixture.child(parts[a])->geometry();
        EXPECT_TRUE(editor->rect().contains(one)) << parts[a];
        for (std::size_t b = a + 1; b < std::size(parts); ++b)
            EXPECT_FALSE(one.intersects(fixture.child(parts[b])->geometry())) << parts[a] << " and " << parts[b];
    }
    fixture.saveArtifact(QStringLiteral("minimum-every-note"));
}

// Save as New in the accent's fill, Replace Original (and the confirmation's Replace) in red.
TEST_F(ImageEditorViewTest, SaveIsProminentAndReplaceIsDestructive)
{
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Styles.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, false);
    // Colours are compared with the application palette, which the theme sets.
    const QPalette theme = QApplication::palette();
    const QPalette save = button("saveAsNew")->palette();
    // The save button's fill is the resolved accent, and its text uses the theme's
    // highlighted-text colour for contrast.
    EXPECT_EQ(save.color(QPalette::Active, QPalette::Button), resolvedColor(SystemColor::accent, theme));
    EXPECT_EQ(save.color(QPalette::Active, QPalette::ButtonText), theme.color(QPalette::Active, QPalette::HighlightedText));
    // Drawn in the accent itself, not in the paler tint a desktop style makes of a button's colour.
    const QImage saveDrawn = button("saveAsNew")->grab().toImage();
    // A pixel near the left edge and halfway down lies inside the drawn fill, so it shows the
    // colour actually painted.
    EXPECT_EQ(saveDrawn.pixelColor(4, saveDrawn.height() / 2), resolvedColor(SystemColor::accent, theme));
    // The destructive red is resolved against the same theme, so the expectation follows light or
    // dark palettes.
    const QColor red = resolvedColor(destructiveRed, theme);
    EXPECT_EQ(button("replaceOriginal")->palette().color(QPalette::Active, QPalette::ButtonText), red);
    EXPECT_EQ(button("cancel")->palette().color(QPalette::Active, QPalette::ButtonText),
              theme.color(QPalette::Active, QPalette::ButtonText)) << "the others as the theme draws them";
    quillfern::testing::saveArtifact(fixture.child("actionRow")->grab().toImage(), QStringLiteral("crop-editor"),
                                     QStringLiteral("styled-actions"));
    button("saveAsNew")->setFocus(Qt::TabFocusReason);
    quillfern::testing::saveArtifact(fixture.child("actionRow")->grab().toImage(), QStringLiteral("crop-editor"),
                                     QStringLiteral("styled-actions-save-focused"));

    editor->askToReplace();
    QMessageBox* box = editor->replaceConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findChild<QPushButton*>(QStringLiteral("confirmReplace"))->palette().color(QPalette::Active, QPalette::ButtonText),
              red);
    quillfern::testing::saveArtifact(box->grab().toImage(), QStringLiteral("crop-editor"),
                                     QStringLiteral("replace-confirmation-styled"));
    box->reject();
}

TEST_F(ImageEditorViewTest, CandidatesStackWhenTheWindowIsNarrow)
{
    fixture.windows = {detectedWindow({100, 80, 800, 600}, {22, 15, 22, 28, Source::measured})};
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Narrow.png"), desktop()));
    ImageEditorView* editor = fixture.openLoaded(item, true);
    auto* controls = fixture.child<CropCandidateControls>("candidateControls");
    // At the default font the candidate controls use form 0, one row.
    EXPECT_EQ(controls->formIndex(), 0);
    // A large font makes the row too wide for the smallest window.
    QFont large = controls->font();
    // Tripling the point size makes the one-row form wider than the minimum window allows.
    large.setPointSizeF(large.pointSizeF() * 3);
    controls->setFont(large);
    editor->resize(editor->minimumSize());
    // Lets the resize and font change run their layout and form-switch work before the form is
    // read.
    fixture.harness.loop.runUntilIdle();
    QApplication::sendPostedEvents();
    EXPECT_EQ(controls->formIndex(), 1);
    // Switching to the stacked form keeps the shadow switch in step with the editor's state.
    EXPECT_EQ(controls->shadowSwitch()->isChecked(), editor->state().includesShadow);
    fixture.saveArtifact(QStringLiteral("candidates-stacked"));
}
