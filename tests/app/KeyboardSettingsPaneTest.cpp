/*
 * Tests the keyboard settings pane. A static rule decides when the screen-reader note appears, and
 * harness-driven tests check that the pane shows the model's shortcut and error, suspends the
 * global hot keys while recording, and restores the default shortcut. Every harness test goes
 * through openKeyboard, which opens the window, selects the Keyboard tab and settles before
 * returning the pane. Anything stored or set on the model before that call is therefore what the
 * pane shows when it opens.
 */
#include "app/KeyboardSettingsPane.h"
#include "app/RestoreDefaultShortcutButton.h"
#include "app/SettingsLabel.h"
#include "app/ShortcutRecorder.h"
#include "app/ShortcutRecorderButtons.h"
#include "services/GlobalHotKeyError.h"
#include "support/SettingsHarness.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

TEST(KeyboardSettingsPane, TheScreenReaderNoteNeedsSuperAndAltTogether)
{
    struct Case {
        const char* name;
        std::optional<HotKeyShortcut> shortcut;
        bool shows;
    };
    // Super and Alt together show the note even with Shift and Ctrl added; either one alone, no
    // shortcut or the default shows none.
    const Case cases[] = {
        {"the default", HotKeyShortcut::defaultShortcut(), false},
        {"no shortcut", std::nullopt, false},
        {"Super and Alt", HotKeyShortcut{11, kSuper | kAlt}, true},
        {"Super, Alt, Shift and Ctrl", HotKeyShortcut{11, kSuper | kAlt | kShift | kCtrl}, true},
        {"Alt alone", HotKeyShortcut{96, kAlt}, false},
        {"Super alone", HotKeyShortcut{11, kSuper}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardSettingsPane::showsScreenReaderNote(c.shortcut), c.shows) << c.name;
}

KeyboardSettingsPane& openKeyboard(SettingsHarness& h)
{
    h.open();
    h.view().setCurrentTab(SettingsView::Tab::keyboard);
    h.settle();
    return *h.view().keyboardPane();
}

TEST(KeyboardSettingsPane, ShowsTheModelsShortcutErrorAndNote)
{
    SettingsHarness h;
    // A stored shortcut that holds Super and Alt.
    HotKeyShortcut::save(HotKeyShortcut{40, kSuper | kAlt | kCtrl}, *h.harness.preferences,
                         QString::fromLatin1(HotKeyShortcut::preferenceKey));
    // The shortcut was written to preferences before opening, so the recorder text and the note
    // both come from that stored value.
    KeyboardSettingsPane& pane = openKeyboard(h);
    EXPECT_EQ(pane.recorder()->buttons()->toggleButton()->text(), QStringLiteral("Super+Ctrl+Alt+K"));
    EXPECT_FALSE(pane.hotKeyErrorLabel()->isVisible());
    EXPECT_TRUE(pane.screenReaderNote()->isVisible());
    EXPECT_EQ(pane.screenReaderNote()->text(), QStringLiteral("This shortcut includes Super+Alt, which screen reader shortcuts also use."));

    // The model's error, shown as it is.
    h.model().setHotKeyError(QStringLiteral("<b>Taken</b>"));
    h.settle();
    EXPECT_TRUE(pane.hotKeyErrorLabel()->isVisible());
    EXPECT_EQ(pane.hotKeyErrorLabel()->text(), QStringLiteral("<b>Taken</b>"));
    // The error contains markup; plain-text format makes the tags appear literally instead of
    // being rendered.
    EXPECT_EQ(pane.hotKeyErrorLabel()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(pane.hotKeyErrorLabel()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    // Setting nullopt, then settling, hides the label again.
    h.model().setHotKeyError(std::nullopt);
    h.settle();
    EXPECT_FALSE(pane.hotKeyErrorLabel()->isVisible());
}

TEST(KeyboardSettingsPane, RecordingSuspendsTheHotKeysAndTheirEndResumesThem)
{
    SettingsHarness h;
    KeyboardSettingsPane& pane = openKeyboard(h);
    ShortcutRecorder* recorder = pane.recorder();
    // The first click starts recording and must suspend the hot keys; the second click ends it,
    // resumes them and leaves no error on the model.
    recorder->buttons()->toggleButton()->click();
    EXPECT_TRUE(h.harness.hotKeys->suspended);
    recorder->buttons()->toggleButton()->click();
    EXPECT_FALSE(h.harness.hotKeys->suspended);
    EXPECT_FALSE(h.model().hotKeyError().has_value());

    // A failure to resume is told in the pane; nothing else is undone.
    h.harness.hotKeys->onSetSuspended = [](bool suspending) {
        // Only resuming throws, so starting to record still works and the failure comes on the
        // second click.
        if (!suspending)
            throw GlobalHotKeyError::unavailable(QStringLiteral("Super+Ctrl+Shift+B"));
    };
    recorder->buttons()->toggleButton()->click();
    recorder->buttons()->toggleButton()->click();
    // Recording still ends despite the throw, and the error becomes the model's hotKeyError, a
    // full sentence built around the shortcut text.
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(h.model().hotKeyError(), QStringLiteral("Super+Ctrl+Shift+B is already in use. Choose a different shortcut."));
}

TEST(KeyboardSettingsPane, RestoreDefaultStoresTheDefaultShortcutExactly)
{
    SettingsHarness h;
    // A non-default shortcut is set so that the restore button is shown.
    h.model().setHotKeyShortcut(HotKeyShortcut{40, kSuper | kShift | kCtrl});
    KeyboardSettingsPane& pane = openKeyboard(h);
    RestoreDefaultShortcutButton* restore = pane.recorder()->restoreButton();
    ASSERT_NE(restore, nullptr);
    ASSERT_TRUE(restore->isVisible());
    restore->click();
    h.settle();
    EXPECT_EQ(h.model().hotKeyShortcut(), HotKeyShortcut::defaultShortcut());
    // The stored bytes are compared exactly, so this test fixes both the JSON key order and the
    // stored modifier number.
    EXPECT_EQ(h.harness.preferences->bytesValue(QString::fromLatin1(HotKeyShortcut::preferenceKey)).value_or(QByteArray()),
              QByteArray(R"({"keyCode":11,"modifiers":1441792})"));
}

} // namespace
} // namespace quillfern
