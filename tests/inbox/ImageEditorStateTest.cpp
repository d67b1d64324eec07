/*
 * Tests ImageEditorState, the crop editor's state apart from widgets. A record and two flags start
 * it, imageLoaded and scanFinished fill in the image and the window candidates, and the selection
 * then changes through candidates, the shadow switch, nudges, drags and fields. Changing methods
 * return Announcements, the texts to say in order. detectionMessage, shadowNote and actionRows
 * read the state back for display. Copy, save and replace outcomes set error and message, so each
 * outcome displaces what the one before said.
 */
#include "inbox/ImageEditorState.h"
#include "support/CropEditorTexts.h"
#include "support/SameRect.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace quillfern;

namespace {

using Source = WindowShadowMargin::Source;
using State = ScreenshotItem::State;
using quillfern::testing::kCopied;
using quillfern::testing::kEstimated;
using quillfern::testing::kFound;
using quillfern::testing::kNoShadow;
using quillfern::testing::kNoneKeep;
using quillfern::testing::kNoneSaved;

// Each call makes a fresh id, so two records made here never share one; the path is the same for
// all.
ScreenshotItem record(State state = State::pending)
{
    ScreenshotItem item;
    item.id = QUuid::createUuid();
    item.url = QUrl::fromLocalFile(QStringLiteral("/tmp/Shot.png"));
    item.state = state;
    return item;
}

ImageOperations::DetectedWindow window(QRectF frame, WindowShadowMargin shadow)
{
    ImageOperations::DetectedWindow result;
    result.frame = frame;
    result.shadow = shadow;
    return result;
}

WindowShadowMargin shadowMargin(double left, double top, double right, double bottom, Source source)
{
    return WindowShadowMargin{left, top, right, bottom, source};
}

// An Extract Window… editor over a 1920 x 1080 screenshot, its scan done.
ImageEditorState scanned(std::vector<ImageOperations::DetectedWindow> windows, bool includesShadow,
                         ImageEditorState::Announcements* said = nullptr)
{
    // A second argument of true gives the Extract Window… mode, which waits for scanFinished after
    // imageLoaded. The scan's announcements are handed back through said when it is given.
    ImageEditorState state(record(), true, includesShadow);
    state.imageLoaded({1920, 1080});
    const auto announcements = state.scanFinished(windows, true);
    if (said)
        *said = announcements;
    return state;
}

using quillfern::testing::sameRect;

} // namespace

TEST(ImageEditorState, StartsAsANewEditor)
{
    // With no image yet, everything is empty or off except loading and the includesShadow flag
    // passed in.
    const ImageEditorState state(record(), false, true);
    EXPECT_TRUE(state.loading);
    EXPECT_FALSE(state.imageSize);
    EXPECT_TRUE(sameRect(state.selection, QRectF()));
    EXPECT_TRUE(state.candidates.empty());
    EXPECT_FALSE(state.selectedCandidate);
    EXPECT_TRUE(state.includesShadow);
    EXPECT_FALSE(state.appliedShadow);
    EXPECT_FALSE(state.message);
    EXPECT_FALSE(state.detection);
    EXPECT_FALSE(state.error);
    EXPECT_FALSE(state.isConfirmingReplace);
}

TEST(ImageEditorState, LoadingSelectsTheWholeImageAndEndsWithoutAScan)
{
    // In the crop mode, second argument false, loading ends as soon as the image size arrives, and
    // the whole image is selected.
    ImageEditorState crop(record(), false, false);
    crop.imageLoaded({1920, 1080});
    EXPECT_FALSE(crop.loading);
    EXPECT_TRUE(sameRect(crop.selection, {0, 0, 1920, 1080}));
    EXPECT_FALSE(crop.detectionMessage(true)) << "Crop… shows no note until a copy";

    ImageEditorState extract(record(), true, false);
    extract.imageLoaded({1920, 1080});
    EXPECT_TRUE(extract.loading) << "the scan is still to come";

    // A failure while the scan is pending ends loading, wraps the reason in the open-failure text
    // and keeps the whole-image selection.
    extract.loadFailed(QStringLiteral("Disk on fire."));
    EXPECT_FALSE(extract.loading);
    EXPECT_EQ(extract.error, QString::fromUtf8("Quillfern couldn’t open this screenshot. Disk on fire. Close this window and try again."));
    EXPECT_FALSE(extract.detection) << "a failed scan leaves no detection";
    EXPECT_TRUE(sameRect(extract.selection, {0, 0, 1920, 1080})) << "the image stays selected";
}

TEST(ImageEditorState, ScanMakesNumberedCandidatesAndAnnouncesInOrder)
{
    struct Case {
        const char* name;
        std::vector<ImageOperations::DetectedWindow> windows;
        bool includesShadow;
        QRectF selection;
        ImageEditorState::Announcements said;
    };
    const auto measured = shadowMargin(22, 15, 22, 28, Source::measured);
    const auto estimated = shadowMargin(22, 15, 22, 28, Source::estimated);
    const QRectF frame(100, 80, 800, 600);
    // With a measured shadow on, the frame grows: 100 − 22 = 78, 80 − 15 = 65, 800 + 44 = 844, 600
    // + 43 = 643. Only an applied estimated shadow adds its note, said before the detection. With
    // no window nothing is selected, and the text says there is none, offering Keep.
    const Case cases[] = {
        {"three windows, shadow off", {window(frame, measured), window({0, 0, 50, 50}, measured), window({5, 5, 9, 9}, measured)},
         false, frame, {kFound}},
        {"measured shadow on: only the detection is said", {window(frame, measured)}, true, {78, 65, 844, 643}, {kFound}},
        {"estimated shadow on: its note first", {window(frame, estimated)}, true, {78, 65, 844, 643}, {kEstimated, kFound}},
        {"estimated shadow off: nothing about it", {window(frame, estimated)}, false, frame, {kFound}},
        {"no window: nothing selected", {}, true, QRectF(), {kNoneKeep}},
    };
    for (const Case& c : cases) {
        ImageEditorState::Announcements said;
        const ImageEditorState state = scanned(c.windows, c.includesShadow, &said);
        EXPECT_EQ(said, c.said) << c.name;
        EXPECT_TRUE(sameRect(state.selection, c.selection)) << c.name;
        EXPECT_FALSE(state.loading) << c.name;
        // Candidates are numbered from 1 in scan order and keep each window's frame and shadow;
        // the first one is selected.
        ASSERT_EQ(state.candidates.size(), c.windows.size()) << c.name;
        for (std::size_t i = 0; i < state.candidates.size(); ++i) {
            EXPECT_EQ(state.candidates[i].number, int(i) + 1) << c.name;
            EXPECT_TRUE(sameRect(state.candidates[i].rect, c.windows[i].frame)) << c.name;
            EXPECT_EQ(state.candidates[i].shadow, c.windows[i].shadow) << c.name;
        }
        if (c.windows.empty()) {
            EXPECT_FALSE(state.selectedCandidate) << c.name;
            EXPECT_EQ(state.detection, WindowDetection::noneFound) << c.name;
        } else {
            EXPECT_EQ(state.selectedCandidate, state.candidates.front().id) << c.name;
            EXPECT_EQ(state.detection, WindowDetection::found) << c.name;
        }
    }
}

TEST(ImageEditorState, ShadowNoteAndSwitchFollowTheChosenShadow)
{
    struct Case {
        const char* name;
        WindowShadowMargin shadow;
        bool includesShadow;
        std::optional<QString> note;
        bool switchEnabled;
    };
    // The note appears only for an estimated shadow that is on, or for no shadow. The switch is on
    // when any margin is positive, so one side of 3 is enough, while negatives are not.
    const Case cases[] = {
        {"measured, on", shadowMargin(5, 5, 5, 5, Source::measured), true, std::nullopt, true},
        {"measured, off", shadowMargin(5, 5, 5, 5, Source::measured), false, std::nullopt, true},
        {"estimated, on", shadowMargin(5, 5, 5, 5, Source::estimated), true, kEstimated, true},
        {"estimated, off", shadowMargin(5, 5, 5, 5, Source::estimated), false, std::nullopt, true},
        {"none", shadowMargin(0, 0, 0, 0, Source::none), false, kNoShadow, false},
        {"one side only enables", shadowMargin(0, 0, 0, 3, Source::measured), false, std::nullopt, true},
        {"negative margins disable", shadowMargin(-1, -1, 0, 0, Source::measured), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const ImageEditorState state = scanned({window({100, 100, 200, 200}, c.shadow)}, c.includesShadow);
        EXPECT_EQ(state.shadowNote(), c.note) << c.name;
        EXPECT_EQ(state.isShadowSwitchEnabled(), c.switchEnabled) << c.name;
    }
    // Without a matching candidate, including an id none of them has, selectedShadow gives the
    // default margin.
    ImageEditorState none(record(), true, false);
    EXPECT_EQ(none.selectedShadow(), WindowShadowMargin{}) << "no candidate: zero margins, source none";
    none.selectedCandidate = QUuid::createUuid();
    EXPECT_EQ(none.selectedShadow(), WindowShadowMargin{}) << "an id no candidate has";
}

TEST(ImageEditorState, CanKeepOnlyARecordInTheInboxNotYetSaved)
{
    const ScreenshotItem item = record();
    const ImageEditorState state(item, true, false);
    ScreenshotItem temporary = item;
    temporary.state = State::temporary;
    ScreenshotItem saved = item;
    saved.state = State::permanent;
    const ScreenshotItem another = record();
    struct Case {
        const char* name;
        const ScreenshotItem* current;
        bool canKeep;
    };
    // Keep is allowed only while the record with the editor's own id is pending or temporary. A
    // saved record, a missing one or another id refuses it.
    const Case cases[] = {
        {"pending", &item, true},
        {"temporary", &temporary, true},
        {"saved", &saved, false},
        {"gone", nullptr, false},
        {"another record", &another, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state.canKeep(c.current), c.canKeep) << c.name;
}

TEST(ImageEditorState, DetectionMessageGivesTheNoteFirst)
{
    struct Case {
        const char* name;
        std::optional<QString> message;
        std::optional<WindowDetection> detection;
        bool canKeep;
        std::optional<QString> expected;
    };
    // A stored message outranks the detection. With none found, canKeep chooses between the two
    // none-found texts, and with no scan there is nothing to say.
    const Case cases[] = {
        {"no scan", std::nullopt, std::nullopt, true, std::nullopt},
        {"found", std::nullopt, WindowDetection::found, true, kFound},
        {"none found, can keep", std::nullopt, WindowDetection::noneFound, true, kNoneKeep},
        {"none found, saved or gone", std::nullopt, WindowDetection::noneFound, false, kNoneSaved},
        {"a message wins", kCopied, WindowDetection::noneFound, false, kCopied},
    };
    for (const Case& c : cases) {
        ImageEditorState state(record(), true, false);
        state.message = c.message;
        state.detection = c.detection;
        EXPECT_EQ(state.detectionMessage(c.canKeep), c.expected) << c.name;
    }
}

TEST(ImageEditorState, ChoosingACandidateMovesTheSelectionAndReappliesItsShadow)
{
    const auto first = window({100, 80, 800, 600}, shadowMargin(22, 15, 22, 28, Source::measured));
    const auto second = window({1000, 100, 400, 300}, shadowMargin(10, 10, 10, 10, Source::estimated));
    const auto bare = window({50, 50, 100, 100}, shadowMargin(0, 0, 0, 0, Source::none));

    // Because includesShadow is on, the first candidate's measured shadow is applied at once.
    ImageEditorState state = scanned({first, second, bare}, true);
    ASSERT_TRUE(state.appliedShadow);
    // The menu stores the new id, then runs the handler.
    state.selectedCandidate = state.candidates[1].id;
    auto said = state.selectCandidate(state.candidates[1].id);
    // The second frame grows by 10 on every side: 1000 − 10 = 990, 100 − 10 = 90, 400 + 20 = 420,
    // 300 + 20 = 320. Being estimated, its note is said.
    EXPECT_TRUE(sameRect(state.selection, {990, 90, 420, 320}));
    EXPECT_EQ(state.appliedShadow, shadowMargin(10, 10, 10, 10, Source::estimated));
    EXPECT_EQ(said, ImageEditorState::Announcements{kEstimated});

    state.selectedCandidate = state.candidates[2].id;
    said = state.selectCandidate(state.candidates[2].id);
    EXPECT_TRUE(sameRect(state.selection, {50, 50, 100, 100})) << "a shadowless window stays at its frame";
    EXPECT_FALSE(state.appliedShadow) << "and nothing is recorded";
    EXPECT_TRUE(said.empty());

    const QRectF before = state.selection;
    said = state.selectCandidate(QUuid::createUuid());
    EXPECT_TRUE(sameRect(state.selection, before)) << "an unknown id changes nothing";
}

TEST(ImageEditorState, SwitchGrowsAndShrinksButNeverTwice)
{
    ImageEditorState state = scanned({window({100, 80, 800, 600}, shadowMargin(22, 15, 22, 28, Source::measured))}, false);
    // Switching on applies the measured margins without a word. applyShadow then finds margins
    // already recorded and leaves the selection as it is.
    EXPECT_TRUE(state.includesShadowChanged(true).empty()) << "a measured shadow is applied silently";
    EXPECT_TRUE(sameRect(state.selection, {78, 65, 844, 643}));
    state.applyShadow();
    EXPECT_TRUE(sameRect(state.selection, {78, 65, 844, 643})) << "margins are never added twice";
    state.includesShadowChanged(false);
    EXPECT_TRUE(sameRect(state.selection, {100, 80, 800, 600}));
    EXPECT_FALSE(state.appliedShadow);

    // The arrows, the fields and Select Whole Image keep the margins; turning the switch off takes
    // them off the changed selection. A drag clears them.
    state.includesShadowChanged(true);
    // Shift-right moves the grown selection 10 pixels to x 88 with its margins still recorded, so
    // switching off gives 88 + 22 = 110, 65 + 15 = 80 and the frame's size.
    state.nudge(CropGeometry::Arrow::right, {true, false});
    EXPECT_TRUE(sameRect(state.selection, {88, 65, 844, 643}));
    state.includesShadowChanged(false);
    EXPECT_TRUE(sameRect(state.selection, {110, 80, 800, 600}));

    state.includesShadowChanged(true);
    // The canvas equals the image, so the mapping is one to one and the drag selects from (10, 10)
    // to (20, 20) directly.
    state.drag(CropGeometry::Mapping::of({1920, 1080}, {1920, 1080}), {10, 10}, {20, 20});
    EXPECT_FALSE(state.appliedShadow);
    state.includesShadowChanged(false);
    EXPECT_TRUE(sameRect(state.selection, {10, 10, 10, 10})) << "after a drag, nothing to take off";

    ImageEditorState outside = scanned({window({100, 80, 800, 600}, shadowMargin(22, 15, 22, 28, Source::estimated))}, false);
    // At x 1e30 the selection lies outside the image, so applyShadow has nothing to grow, and even
    // the estimated note goes unsaid.
    outside.commitField(ImageEditorState::Field::x, 1e30);
    EXPECT_TRUE(outside.includesShadowChanged(true).empty()) << "nothing grows, nothing is said";
    EXPECT_FALSE(outside.appliedShadow);
    EXPECT_EQ(outside.selection.x(), 1e30);
}

TEST(ImageEditorState, FieldsStoreExactlyWhatWasEntered)
{
    ImageEditorState state(record(), false, false);
    state.imageLoaded({1920, 1080});
    state.appliedShadow = shadowMargin(1, 1, 1, 1, Source::measured);
    // A commit returns whether the value was taken; the infinite and NaN y values below are
    // refused, and y stays 0.
    EXPECT_TRUE(state.commitField(ImageEditorState::Field::width, -5));
    EXPECT_TRUE(state.commitField(ImageEditorState::Field::x, 12.5));
    EXPECT_TRUE(sameRect(state.selection, {12.5, 0, -5, 1080})) << "no rounding, clamping or standardizing";
    EXPECT_TRUE(state.appliedShadow) << "a field keeps the recorded margins";
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(state.commitField(ImageEditorState::Field::y, bad));
    EXPECT_EQ(state.selection.y(), 0);
    // x 12.5 with width −5 reads as 7.5 to 12.5, which rounds outward to 7 and 13: a width of 6.
    EXPECT_EQ(state.cropArea(), QRect(7, 0, 6, 1080)) << "the crop reads the selection standardized";
    state.selectWholeImage();
    EXPECT_EQ(state.cropArea(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(state.appliedShadow) << "Select Whole Image keeps the margins";
}

TEST(ImageEditorState, ActionRowsDependOnTheImageTheRecordAndItsFile)
{
    struct Case {
        const char* name;
        bool loaded;
        bool canKeep;
        bool current;
        bool showsKeep, canCopy, canSave, canReplace;
    };
    // Before loading, only Keep can show. In every loaded row copy and save are on, Keep follows
    // canKeep, and Replace also needs the file to be current.
    const Case cases[] = {
        {"loading", false, true, true, true, false, false, false},
        {"loaded, pending", true, true, true, true, true, true, true},
        {"loaded, saved", true, false, true, false, true, true, true},
        {"loaded, file changed", true, true, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        ImageEditorState state(record(), false, false);
        if (c.loaded)
            state.imageLoaded({10, 10});
        state.selection = QRectF(0, 0, 0, 0); // no valid crop: the rows still enable the actions
        const auto [alternate, confirm] = state.actionRows(c.canKeep, c.current);
        EXPECT_EQ(alternate.showsKeep, c.showsKeep) << c.name;
        EXPECT_EQ(alternate.canCopy, c.canCopy) << c.name;
        EXPECT_EQ(confirm.canSave, c.canSave) << c.name;
        EXPECT_EQ(confirm.canReplace, c.canReplace) << c.name;
    }
}

TEST(ImageEditorState, CopyTakesTheNoteUntilTheEditorCloses)
{
    ImageEditorState state = scanned({}, false);
    // copyFailed sets the error. copied then returns the copied announcement, makes it the message
    // and clears the scan's none-found detection.
    state.copyFailed(QStringLiteral("No room."));
    EXPECT_EQ(state.error, QString::fromUtf8("The cropped image couldn’t be copied. No room."));
    EXPECT_EQ(state.copied(), ImageEditorState::Announcements{kCopied});
    EXPECT_EQ(state.detectionMessage(true), kCopied);
    EXPECT_FALSE(state.detection);
}

// What an action's outcome says ends what the one before said: never "copied" beside "couldn't be
// copied", whichever came first.
TEST(ImageEditorState, EachOutcomeEndsWhatTheLastOneSaid)
{
    using Failure = ImageEditorState::ReplaceFailure;
    using Step = std::function<void(ImageEditorState&)>;
    const Step copied = [](ImageEditorState& s) { s.copied(); };
    const Step copyFailed = [](ImageEditorState& s) { s.copyFailed(QStringLiteral("Refused.")); };
    const Step saveFailed = [](ImageEditorState& s) { s.saveFailed(QStringLiteral("Full.")); };
    const Step replaceFailed = [](ImageEditorState& s) { s.replaceFailed(QStringLiteral("Gone."), Failure::nothingChanged); };
    struct Case {
        const char* name;
        Step first;
        Step then;
        bool note;
        std::optional<QString> error;
    };
    const QString copyError = QString::fromUtf8("The cropped image couldn’t be copied. Refused.");
    const QString saveError =
        QString::fromUtf8("The new image couldn’t be saved. Full. Check that the screenshot folder is available, then try again.");
    // A success clears an earlier error, and a failure clears the copied note, whichever came
    // first. A later failure's text replaces the earlier one's.
    const Case cases[] = {
        {"a refused copy, then one that works", copyFailed, copied, true, std::nullopt},
        {"a failed save, then a copy that works", saveFailed, copied, true, std::nullopt},
        {"a copy, then one refused", copied, copyFailed, false, copyError},
        {"a copy, then a failed save", copied, saveFailed, false, saveError},
        {"a copy, then a failed replacement", copied, replaceFailed, false,
         QString::fromUtf8("The original couldn’t be replaced. Gone. Nothing was changed. Check that the screenshot folder "
                           "is available, then try again, or save the crop as a new screenshot.")},
        {"a refused copy, then a failed save", copyFailed, saveFailed, false, saveError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEditorState state = scanned({}, false);
        c.first(state);
        c.then(state);
        // Comparing with kCopied tells whether the copied note is still shown.
        EXPECT_EQ(state.detectionMessage(true) == kCopied, c.note);
        EXPECT_EQ(state.error, c.error);
    }
}

TEST(ImageEditorState, AReplacementRefusedForAChangedFileSaysSoAndTurnsReplaceOff)
{
    ImageEditorState state = scanned({}, false);
    state.copied();
    // The fileChanged failure shows its own text rather than the reason passed in and sets
    // fileChanged. Replace then stays off even when the caller reports the file as current.
    state.replaceFailed(QStringLiteral("The screenshot’s file was changed."), ImageEditorState::ReplaceFailure::fileChanged);
    EXPECT_EQ(state.error, QString::fromUtf8("The original wasn’t replaced: this screenshot’s file was changed since the editor "
                                             "opened, and the crop is of the image as it was before. The file was left as it "
                                             "is; save the crop as a new screenshot instead."));
    EXPECT_NE(state.detectionMessage(true), kCopied);
    EXPECT_TRUE(state.fileChanged);
    EXPECT_FALSE(state.actionRows(true, true).second.canReplace);
}
