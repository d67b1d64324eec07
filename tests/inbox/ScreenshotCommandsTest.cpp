/*
 * Tests the screenshot commands in two parts: turning the global review hotkey into a menu key
 * sequence, and how the commands' QActions enable, show and act given the model, the selection and
 * the Inbox presentation in front. The fixture builds a ScreenshotCommands over a model holding
 * one pending and one permanent item, with a recording pasteboard and a lambda that returns
 * `front`. A test opts into an Inbox window by assigning `presentation` to `front`. Model changes
 * reach the actions only after settle() runs the harness loop until idle, so most assertions on an
 * action's state come after a settle().
 */
#include "inbox/InboxPresentation.h"
#include "inbox/ScreenshotCommands.h"
#include "support/ModelHarness.h"
#include "support/QtPrinting.h"
#include "support/RecordBuilder.h"
#include "support/RecordingPasteboard.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using Kind = ScreenshotAction::Kind;

// Each case pairs an optional hotkey with the optional key sequence expected for it. Keys with no
// menu equivalent and an absent shortcut both expect nullopt.
TEST(ReviewShortcutTest, TheGlobalShortcutAsAMenuKey)
{
    using H = HotKeyShortcut;
    // The name is streamed into a failure message, so a failing row can be told apart from the
    // others in the table.
    struct Case {
        const char* name;
        std::optional<HotKeyShortcut> shortcut;
        std::optional<QKeySequence> expected;
    };
    const Case cases[] = {
        {"the default, on the B key", H::defaultShortcut(), QKeySequence(Qt::META | Qt::SHIFT | Qt::CTRL | Qt::Key_B)},
        {"F5 with Ctrl", H{96, H::ctrlKey}, QKeySequence(Qt::CTRL | Qt::Key_F5)},
        {"F20", H{90, H::altKey}, QKeySequence(Qt::ALT | Qt::Key_F20)},
        {"the backward Delete key", H{51, H::ctrlKey}, QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {"forward delete", H{117, H::ctrlKey}, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"an arrow", H{123, H::ctrlKey | H::altKey}, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left)},
        {"a digit", H{18, H::ctrlKey}, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {"keypad Enter has none", H{76, H::ctrlKey}, std::nullopt},
        {"Help has none", H{114, H::ctrlKey}, std::nullopt},
        {"a key that types nothing has none", H{200, H::ctrlKey}, std::nullopt},
        {"no shortcut", std::nullopt, std::nullopt},
    };
    // Compares the optional results directly, so a key returned where none is expected fails as
    // well.
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotCommands::reviewKeyboardShortcut(c.shortcut), c.expected) << c.name;
}

// The tray menu and the Inbox's Screenshot menu show the review shortcut as Settings does.
TEST(ReviewShortcutTest, MenusWriteTheShortcutAsSettingsDoes)
{
    using H = HotKeyShortcut;
    // Covers single and combined modifiers. Every shortcut here must convert, and its native text
    // must match displayString().
    const HotKeyShortcut shortcuts[] = {
        H::defaultShortcut(),
        H{96, H::ctrlKey | H::shiftKey},
        H{51, H::ctrlKey | H::altKey},
        H{117, H::superKey},
        H{123, H::ctrlKey | H::altKey},
        H{126, H::ctrlKey},
        H{121, H::superKey | H::shiftKey},
        H{115, H::ctrlKey | H::altKey | H::shiftKey | H::superKey},
        H{53, H::altKey},
    };
    for (const HotKeyShortcut& shortcut : shortcuts) {
        const std::optional<QKeySequence> key = ScreenshotCommands::reviewKeyboardShortcut(shortcut);
        // ASSERT ends the test at the first shortcut with no key, because `key` is dereferenced on
        // the next line.
        ASSERT_TRUE(key) << shortcut.displayString().toStdString();
        EXPECT_EQ(key->toString(QKeySequence::NativeText), shortcut.displayString());
    }
}

class ScreenshotCommandsTest : public ::testing::Test {
protected:
    // harness.make() must run before model() is dereferenced. The items are set before the
    // commands are built, so the commands start from that state.
    ScreenshotCommandsTest()
    {
        harness.make();
        model().setItems({pending, saved});
        InboxServices services;
        services.pasteboard = clipboard;
        // The lambda reads `front` on each call, so a later assignment in a test is seen without
        // rebuilding the commands.
        commands = std::make_unique<ScreenshotCommands>(model(), [this] { return front; }, services);
    }

    AppModel& model() { return *harness.model; }
    void settle() { harness.loop.runUntilIdle(); }

    ModelHarness harness;
    std::shared_ptr<testing::RecordingPasteboard> clipboard = std::make_shared<testing::RecordingPasteboard>();
    // Refers to the same object the commands were given, so a test can inspect what was written to
    // the pasteboard.
    testing::RecordingPasteboard& pasteboard = *clipboard;
    ScreenshotItem pending = RecordBuilder().path(QStringLiteral("/s/P.png"));
    ScreenshotItem saved = RecordBuilder().path(QStringLiteral("/s/S.png")).state(ScreenshotItem::State::permanent);
    // Built here but left out of `front` until a test assigns it.
    std::shared_ptr<InboxPresentation> presentation = std::make_shared<InboxPresentation>(harness.loop);
    // The presentation of the Inbox window in front; none at first.
    std::shared_ptr<InboxPresentation> front;
    std::unique_ptr<ScreenshotCommands> commands;
};

// hasScreenshotToReview is static and reads the model at once, while the action's enabled state
// follows only after settle(). Trace: pending unavailable gives false; queuing the permanent item
// gives true again; an empty queue gives false.
TEST_F(ScreenshotCommandsTest, ReviewNeedsAWaitingScreenshot)
{
    EXPECT_TRUE(ScreenshotCommands::hasScreenshotToReview(model()));
    model().setUnavailableItemIDs({pending.id});
    EXPECT_FALSE(ScreenshotCommands::hasScreenshotToReview(model()));
    model().setPromptQueue({saved.id});
    EXPECT_TRUE(ScreenshotCommands::hasScreenshotToReview(model()));
    model().setPromptQueue({});
    settle();
    EXPECT_FALSE(commands->reviewAction()->isEnabled());
    model().setUnavailableItemIDs({});
    settle();
    EXPECT_TRUE(commands->reviewAction()->isEnabled());
    // The default shortcut gives the same sequence as the first case of the table above.
    EXPECT_EQ(commands->reviewAction()->shortcut(), QKeySequence(Qt::META | Qt::SHIFT | Qt::CTRL | Qt::Key_B));
}

// A selection exists but `front` is null, so find and every per-item action stay disabled. Review
// does not depend on a window.
TEST_F(ScreenshotCommandsTest, WithNoInboxInFrontOnlyReviewWorks)
{
    model().setSelectedItemID(pending.id);
    settle();
    EXPECT_FALSE(commands->findAction()->isEnabled());
    EXPECT_TRUE(commands->reviewAction()->isEnabled());
    for (const Kind kind : {Kind::keep, Kind::quickLook, Kind::copyScreenshot, Kind::moveToTrash})
        EXPECT_FALSE(commands->action(kind)->isEnabled());
}

TEST_F(ScreenshotCommandsTest, FollowTheSelectionAndStopWhileASheetIsOpen)
{
    front = presentation;
    model().setSelectedItemID(pending.id);
    settle();
    EXPECT_TRUE(commands->findAction()->isEnabled());
    EXPECT_TRUE(commands->action(Kind::quickLook)->isEnabled());
    EXPECT_EQ(commands->action(Kind::quickLook)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));

    // Each trigger raises the presentation's find request count, here from 0 to 1.
    commands->findAction()->trigger();
    EXPECT_EQ(presentation->findRequest(), 1);

    // The key acts on the selection as it is when pressed, even before the menu is redrawn.
    model().setSelectedItemID(saved.id);
    // No settle() comes between the selection change and the trigger, so the trigger must read the
    // selection itself.
    commands->action(Kind::quickLook)->trigger();
    EXPECT_EQ(presentation->quickLookURL(), saved.url);

    // A recognized-text request counts as a sheet over the window: find and the item actions
    // disable. The triggers below must then change nothing.
    presentation->setRecognizedText(InboxPresentation::RecognizedTextRequest{saved.id});
    settle();
    EXPECT_FALSE(commands->findAction()->isEnabled());
    EXPECT_FALSE(commands->action(Kind::quickLook)->isEnabled());
    EXPECT_FALSE(commands->action(Kind::moveToTrash)->isEnabled());
    // Clearing the URL first shows whether the disabled Quick Look trigger would set it again.
    presentation->setQuickLookURL(std::nullopt);
    commands->action(Kind::quickLook)->trigger();
    commands->findAction()->trigger();
    EXPECT_EQ(presentation->quickLookURL(), std::nullopt);
    EXPECT_EQ(presentation->findRequest(), 1);

    // The rename field is no such sheet.
    presentation->setRecognizedText(std::nullopt);
    // While renaming, find and Quick Look stay enabled but copying is not.
    presentation->beginRename(saved);
    settle();
    EXPECT_TRUE(commands->findAction()->isEnabled());
    EXPECT_TRUE(commands->action(Kind::quickLook)->isEnabled());
    EXPECT_FALSE(commands->action(Kind::copyScreenshot)->isEnabled());
}

// This action is hidden rather than disabled when its setting is off.
TEST_F(ScreenshotCommandsTest, DeleteImmediatelyComesAndGoesWithItsSetting)
{
    front = presentation;
    settle();
    EXPECT_FALSE(commands->action(Kind::deleteImmediately)->isVisible());
    model().setShowsDeleteImmediately(true);
    settle();
    EXPECT_TRUE(commands->action(Kind::deleteImmediately)->isVisible());
    EXPECT_EQ(commands->action(Kind::deleteImmediately)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
}

// Actions with keys update after every change. The rest of the menu is decided on aboutToShow, and
// live while the menu is open.
TEST_F(ScreenshotCommandsTest, KeysFollowEveryChangeAndTheMenuIsDecidedWhenItShows)
{
    front = presentation;
    QMenu* menu = commands->screenshotMenu();
    QAction* keep = commands->action(Kind::keep);
    // Marks the pending item permanent, so both items are then permanent.
    const auto kept = [this] {
        ScreenshotItem item = pending;
        item.state = ScreenshotItem::State::permanent;
        model().setItem(0, item);
        settle();
    };

    // With the menu closed, the items with keys follow each change.
    model().setSelectedItemIDs({pending.id, saved.id});
    settle();
    EXPECT_TRUE(commands->action(Kind::moveToTrash)->isEnabled());
    // Copying needs exactly one selected item.
    EXPECT_FALSE(commands->action(Kind::copyScreenshot)->isEnabled()) << "two selected";
    model().setSelectedItemID(pending.id);
    settle();
    EXPECT_TRUE(commands->action(Kind::copyScreenshot)->isEnabled());
    EXPECT_TRUE(commands->action(Kind::crop)->isEnabled());
    model().setUnavailableItemIDs({pending.id});
    settle();
    // An unavailable file disables the actions that open or copy it, but moving it to the Trash is
    // still offered.
    for (const Kind kind : {Kind::copyScreenshot, Kind::quickLook, Kind::crop})
        EXPECT_FALSE(commands->action(kind)->isEnabled()) << static_cast<int>(kind);
    EXPECT_TRUE(commands->action(Kind::moveToTrash)->isEnabled());
    model().setUnavailableItemIDs({});
    model().setSelectedItemIDs({});
    settle();
    EXPECT_FALSE(commands->action(Kind::moveToTrash)->isEnabled());

    // Opening decides every item over the selection as it is then.
    model().setSelectedItemIDs({pending.id, saved.id});
    settle();
    // Emitting aboutToShow makes the commands decide the menu without displaying it.
    emit menu->aboutToShow();
    EXPECT_TRUE(keep->isEnabled());
    EXPECT_TRUE(commands->action(Kind::markTemporary)->isEnabled());
    kept();
    emit menu->aboutToShow();
    // With both items permanent, there is nothing to keep or make Temporary. Each duration in the
    // submenu is disabled too.
    EXPECT_FALSE(keep->isEnabled());
    EXPECT_FALSE(commands->action(Kind::markTemporary)->isEnabled());
    for (QAction* duration : commands->action(Kind::markTemporary)->menu()->actions())
        EXPECT_FALSE(duration->isEnabled());

    // While it shows, every change decides it again.
    model().setItem(0, pending);
    settle();
    // Reverting the item while the menu is closed leaves Keep as the last opening decided it.
    EXPECT_FALSE(keep->isEnabled()) << "closed: left for the next opening";
    // popup() really shows the menu, so each change from here on is applied to it at once.
    menu->popup(QPoint(0, 0));
    kept();
    EXPECT_FALSE(keep->isEnabled());
    model().setItem(0, pending);
    settle();
    EXPECT_TRUE(keep->isEnabled());
    menu->close();

    // Nothing chosen, or a sheet over the window: every item is decided at once.
    model().setSelectedItemIDs({});
    settle();
    // An empty selection disables Keep at once, even though the menu is closed.
    EXPECT_FALSE(keep->isEnabled());
    model().setSelectedItemIDs({pending.id, saved.id});
    emit menu->aboutToShow();
    ASSERT_TRUE(keep->isEnabled());
    // A sheet over the window also disables Keep at once.
    presentation->setRecognizedText(InboxPresentation::RecognizedTextRequest{saved.id});
    settle();
    EXPECT_FALSE(keep->isEnabled());
    presentation->setRecognizedText(std::nullopt);
    settle();

    // An item left enabled from the last opening acts on the selection as it is: none to keep or
    // make Temporary is none changed.
    emit menu->aboutToShow();
    // The menu is closed, so Keep stays enabled from the opening before, although both items are
    // now permanent.
    kept();
    ASSERT_TRUE(keep->isEnabled());
    // Triggers the first duration of the Temporary submenu. Acting on the current selection, it
    // and Keep must leave both items permanent.
    commands->action(Kind::markTemporary)->menu()->actions().front()->trigger();
    keep->trigger();
    settle();
    EXPECT_EQ(model().items()[0].state, ScreenshotItem::State::permanent);
    EXPECT_EQ(model().items()[1].state, ScreenshotItem::State::permanent);
}

} // namespace
} // namespace quillfern
