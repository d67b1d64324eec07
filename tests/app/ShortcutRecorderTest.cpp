/*
 * Tests the shortcut recorder in two layers: the pure rules that turn a key code, modifier bits
 * and repeat flag into a decision, and a live recorder widget in a window of its own. In the
 * widget tests, the binding's get and set read and write the fixture's `value`, each write is
 * logged as "write:code/modifiers" and each recording start or stop as "recording" or "stopped".
 * Spoken messages are checked through `announcer`. SetUp must have the window shown, active and
 * the toggle focused before any key is typed. start() clears the log and announcements so each
 * test sees only what its own steps caused.
 */
#include "app/RestoreDefaultShortcutButton.h"
#include "app/SettingsAccessibility.h"
#include "app/ShortcutRecorder.h"
#include "app/ShortcutRecorderButtons.h"
#include "platform/FirstThatFits.h"
#include "services/HotKeyShortcut.h"
#include "support/Artifacts.h"
#include "support/MemoryPreferenceStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/SettingsHarness.h"
#include "support/X11KeyEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using Decision = ShortcutRecorder::KeyDecision;
using DecisionKind = ShortcutRecorder::KeyDecision::Kind;
using Issue = HotKeyShortcut::Issue;

// The exact texts the recorder announces when a recording is canceled, cleared or started; several
// tests compare against them.
const char* kCanceled = "Shortcut recording canceled";
const char* kCleared = "Shortcut cleared";
const char* kStarted = "Recording shortcut. Type a key combination. Press Escape to cancel or Delete to clear.";

// The cases also show the order of the rules: a repeat is ignored before anything else is looked
// at, so code 11 with three modifiers, which is accepted further down, is ignored here.
TEST(ShortcutRecorderKeyDecision, FollowsTheRulesInOrder)
{
    struct Case {
        const char* name;
        std::uint32_t keyCode;
        std::uint64_t modifiers;
        bool repeat;
        Decision expected;
    };
    // Shift on its own never counts as a modifier: Shift-Delete and Shift-Escape fall through to
    // candidates and are refused for lacking one. Delete (51 and 117), Escape (53) and Tab (48)
    // get their special meaning only with no modifier at all, or Shift for Tab. Alt with a letter
    // is refused as typing a character, while Alt with F5 is accepted.
    const Case cases[] = {
        {"a repeat of anything", 11, kCtrl | kShift | kSuper, true, Decision::of(DecisionKind::ignore)},
        {"Tab", 48, 0, false, Decision::of(DecisionKind::passThrough)},
        {"Shift-Tab", 48, kShift, false, Decision::of(DecisionKind::passThrough)},
        {"Control-Tab is a candidate", 48, kSuper, false, Decision::accept({48, kSuper})},
        {"Delete", 51, 0, false, Decision::of(DecisionKind::clear)},
        {"Forward Delete", 117, 0, false, Decision::of(DecisionKind::clear)},
        {"Command-Delete is a candidate", 51, kCtrl, false, Decision::accept({51, kCtrl})},
        {"Shift-Delete is a candidate", 51, kShift, false, Decision::reject({51, kShift}, Issue::needsModifier)},
        {"Escape", 53, 0, false, Decision::of(DecisionKind::cancel)},
        {"Shift-Escape is a candidate", 53, kShift, false, Decision::reject({53, kShift}, Issue::needsModifier)},
        {"A alone", 0, 0, false, Decision::reject({0, 0}, Issue::needsModifier)},
        {"Shift-A", 0, kShift, false, Decision::reject({0, kShift}, Issue::needsModifier)},
        {"F5 alone", 96, 0, false, Decision::reject({96, 0}, Issue::needsModifier)},
        {"Option-A", 0, kAlt, false, Decision::reject({0, kAlt}, Issue::typesCharacter)},
        {"Option-F5", 96, kAlt, false, Decision::accept({96, kAlt})},
        {"Option-Shift-F5", 96, kAlt | kShift, false, Decision::accept({96, kAlt | kShift})},
        {"Command-Q", 12, kCtrl, false, Decision::reject({12, kCtrl}, Issue::reserved)},
        {"Control-Space", 49, kSuper, false, Decision::reject({49, kSuper}, Issue::reserved)},
        {"Control-Shift-Command-3", 20, kSuper | kShift | kCtrl, false,
         Decision::reject({20, kSuper | kShift | kCtrl}, Issue::reserved)},
        {"Control-Shift-Command-B", 11, kSuper | kShift | kCtrl, false, Decision::accept({11, 0x160000})},
        {"a lock bit is dropped", 11, kSuper | kShift | kCtrl | 0x10000, false, Decision::accept({11, 0x160000})},
    };
    // SCOPED_TRACE puts the case's name on every failure inside the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decision decision = ShortcutRecorder::keyDecision(c.keyCode, c.modifiers, c.repeat);
        // Checks the kind on its own first, then the whole decision, including its shortcut and
        // issue.
        EXPECT_EQ(int(decision.kind), int(c.expected.kind));
        EXPECT_EQ(decision, c.expected);
    }
}

// Only Control, Meta, Alt and Shift give stored bits. Keypad and group-switch add nothing:
// Control|Shift|Meta|Keypad gives 0x160000, the same value that Super|Shift|Ctrl gives in the test
// above.
TEST(ShortcutRecorderKeyDecision, ModifiersBecomeTheStoredBits)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::uint64_t bits;
    };
    const Case cases[] = {
        {Qt::NoModifier, 0},
        {Qt::ControlModifier, kCtrl},
        {Qt::MetaModifier, kSuper},
        {Qt::AltModifier, kAlt},
        {Qt::ShiftModifier, kShift},
        {Qt::KeypadModifier, 0},
        {Qt::GroupSwitchModifier, 0},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier, 0x160000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutRecorder::modifierBits(c.modifiers), c.bits) << c.modifiers.toInt();
}

// Here the decision is read from a whole QKeyEvent, so this covers how the native scan code is
// turned into the stored key code.
TEST(ShortcutRecorderKeyDecision, ReadsTheKeyByItsScanCodeAndRefusesKeysWithoutAStoredCode)
{
    // Super+Ctrl+Shift+B with B's X keycode; the same with no scan code is ignored, and a keycode
    // with no stored key (a media key, say) is refused as unusable, but only on its first press.
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier;
    const QKeyEvent b(QEvent::KeyPress, Qt::Key_B, chord, xKeycodeOf(X11Keys::b), XKB_KEY_b, 0);
    // B's X keycode with Super+Ctrl+Shift becomes key code 11 with bits 0x160000.
    EXPECT_EQ(ShortcutRecorder::keyDecision(b), Decision::accept({11, 0x160000}));
    const QKeyEvent noScanCode(QEvent::KeyPress, Qt::Key_B, chord, 0, XKB_KEY_b, 0);
    // The same event with scan code 0 is ignored, even though Qt's key and the keysym still say B.
    EXPECT_EQ(ShortcutRecorder::keyDecision(noScanCode), Decision::of(DecisionKind::ignore));
    const QKeyEvent unmapped(QEvent::KeyPress, Qt::Key_unknown, chord, 255, 0, 0);
    // Keycode 255 has no stored key, so its first press is unusable; its auto-repeat at 243 is
    // ignored, so a held key is refused only once.
    EXPECT_EQ(ShortcutRecorder::keyDecision(unmapped), Decision::of(DecisionKind::unusable));
    const QKeyEvent unmappedRepeat(QEvent::KeyPress, Qt::Key_unknown, chord, 255, 0, 0, QString(), true);
    EXPECT_EQ(ShortcutRecorder::keyDecision(unmappedRepeat), Decision::of(DecisionKind::ignore));
    // Print, Pause, Scroll Lock, Menu and F21 have codes now.
    const std::pair<std::uint32_t, std::uint32_t> pcKeys[] = {{107, 128}, {127, 130}, {78, 129}, {135, 110}, {199, 131}};
    // Each pair maps an X keycode to the stored key code expected for it. Qt's key is unknown and
    // the keysym is 0 here, so the accepted result can come only from the scan code.
    for (const auto& [xKeycode, keyCode] : pcKeys) {
        const QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, chord, xKeycode, 0, 0);
        EXPECT_EQ(ShortcutRecorder::keyDecision(key), Decision::accept({keyCode, 0x160000})) << xKeycode;
    }
    // The layout's letter does not matter: the key at B's place is B.
    const QKeyEvent otherLayout(QEvent::KeyPress, Qt::Key_X, chord, xKeycodeOf(X11Keys::b), XKB_KEY_x, 0);
    // Qt reports X and keysym x, but the keycode is B's, so the result is the same {11, 0x160000}
    // as at 237.
    EXPECT_EQ(ShortcutRecorder::keyDecision(otherLayout), Decision::accept({11, 0x160000}));
}

// A recorder in a window of its own, bound to a value of the test's, with every call logged.
class RecorderFixture : public ::testing::Test {
public:
    // Builds a fresh window per test; `value` and `defaultShortcut` are initialised before this
    // runs, so the binding starts at the default shortcut.
    void SetUp() override
    {
        // A fixed font keeps the widget sizes, and so the layout choice and the saved images, the
        // same on every machine.
        QApplication::setFont(SettingsHarness::fixedFont());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        ShortcutRecorder::Binding binding;
        // The binding captures the fixture by pointer; the recorder reads and writes `value`
        // directly, with no store in between.
        binding.get = [this] { return value; };
        binding.set = [this](const std::optional<HotKeyShortcut>& shortcut) {
            // The log records the write before it is applied, so a test's expected log also shows
            // where the write falls relative to "stopped".
            log.push_back(shortcut ? "write:" + std::to_string(shortcut->keyCode) + "/" + std::to_string(shortcut->modifiers)
                                   : std::string("write:none"));
            value = shortcut;
        };
        // The last argument is called with true when recording starts and false when it ends;
        // tests compare the resulting "recording" and "stopped" entries.
        recorder = new ShortcutRecorder(std::move(binding), QStringLiteral("Review screenshot"), defaultShortcut,
                                        [this](bool recording) { log.push_back(recording ? "recording" : "stopped"); });
        layout->addWidget(recorder);
        // A second focusable button, so focus has somewhere to go when Tab leaves the recorder.
        other = new QPushButton(QStringLiteral("Other"));
        layout->addWidget(other);
        window->resize(540, 120);
        window->show();
        // The window is made active and pending events are processed before focusing the toggle;
        // the "window stops being active" case needs it to start out active.
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        // Keys typed later are sent to the toggle, so it must hold focus.
        toggle()->setFocus();
    }

    QPushButton* toggle() const { return recorder->buttons()->toggleButton(); }
    QString lastAnnouncement() const
    {
        // Returns an empty string when nothing has been announced.
        return announcer.announcements.isEmpty() ? QString() : announcer.announcements.back().text;
    }
    void start()
    {
        // Starts recording with a click, then empties the log and announcements, so expectations
        // after start() exclude the "recording" entry and the start announcement.
        toggle()->click();
        ASSERT_TRUE(recorder->isRecording());
        log.clear();
        announcer.announcements.clear();
    }
    bool type(const X11Key& key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int repeats = 0)
    {
        // Sends the chord to the toggle as X11 key events, with `repeats` extra auto-repeat
        // presses.
        return typeX11Chord(toggle(), key, modifiers, repeats);
    }

    // Tests read the texts, priorities and elements of the announcements collected here.
    RecordingAnnouncer announcer;
    // The value the binding reads and writes; tests set it and call refresh() to make the recorder
    // show it.
    std::optional<HotKeyShortcut> value = HotKeyShortcut::defaultShortcut();
    std::optional<HotKeyShortcut> defaultShortcut = HotKeyShortcut::defaultShortcut();
    std::vector<std::string> log;
    std::unique_ptr<QWidget> window;
    // Owned by `window` through the layout, so it is destroyed when `window` is reset.
    ShortcutRecorder* recorder = nullptr;
    QPushButton* other = nullptr;
};

// Each way of ending a recording must log exactly one "stopped". A value is written only for
// Delete, Forward Delete and an accepted chord, and those writes come after "stopped". There is at
// most one announcement, at high priority, on the application object.
TEST_F(RecorderFixture, EveryEndOfRecordingStopsOnceAndWritesOnlyForAcceptAndClear)
{
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier;
    struct Case {
        const char* name;
        std::function<void(RecorderFixture&)> end;
        std::vector<std::string> log;
        QString announcement;
    };
    const Case cases[] = {
        {"the toggle again", [](RecorderFixture& f) { f.toggle()->click(); }, {"stopped"}, kCanceled},
        {"Escape", [](RecorderFixture& f) { f.type(X11Keys::escape); }, {"stopped"}, kCanceled},
        {"Tab", [](RecorderFixture& f) { f.type(X11Keys::tab); }, {"stopped"}, kCanceled},
        {"Shift-Tab", [](RecorderFixture& f) { f.type(X11Keys::tab, Qt::ShiftModifier); }, {"stopped"}, kCanceled},
        {"Delete", [](RecorderFixture& f) { f.type(X11Keys::backspace); }, {"stopped", "write:none"}, kCleared},
        {"Forward Delete", [](RecorderFixture& f) { f.type(X11Keys::deleteKey); }, {"stopped", "write:none"}, kCleared},
        {"an acceptable chord", [chord](RecorderFixture& f) { f.type(X11Keys::k, chord); },
         {"stopped", "write:40/1441792"}, QStringLiteral("Shortcut set to Super+Ctrl+Shift+K")},
        {"the window stops being active",
         [](RecorderFixture&) {
             // The local window is activated and processed, then destroyed when the lambda
             // returns; the recorder's window is reactivated at the next iteration's start.
             QWidget elsewhere;
             elsewhere.show();
             QApplication::setActiveWindow(&elsewhere);
             QCoreApplication::processEvents();
         },
         {"stopped"}, kCanceled},
        {"the control disappears", [](RecorderFixture& f) { f.recorder->hide(); }, {"stopped"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases hide the recorder or activate another window, so each iteration shows,
        // reactivates and refocuses before starting.
        recorder->show();
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        toggle()->setFocus();
        log.clear();
        toggle()->click();
        ASSERT_TRUE(recorder->isRecording());
        // Starting logs "recording" once, announces the start text and starts the key monitor.
        EXPECT_EQ(log, std::vector<std::string>{"recording"});
        EXPECT_EQ(lastAnnouncement(), QString::fromUtf8(kStarted));
        EXPECT_TRUE(recorder->monitor().isStarted());
        log.clear();
        announcer.announcements.clear();

        c.end(*this);
        EXPECT_FALSE(recorder->isRecording());
        // The monitor must be stopped on every path out of recording, not only on the key paths.
        EXPECT_FALSE(recorder->monitor().isStarted());
        EXPECT_EQ(log, c.log);
        if (c.announcement.isEmpty()) {
            EXPECT_TRUE(announcer.announcements.isEmpty());
        } else {
            // ASSERT here ends the whole test, not just this case, when the count is wrong.
            ASSERT_EQ(announcer.announcements.size(), 1);
            EXPECT_EQ(announcer.announcements.back().text, c.announcement);
            EXPECT_EQ(announcer.announcements.back().priority, AnnouncementPriority::high);
            EXPECT_EQ(announcer.announcements.back().element, qApp);
        }
        // Accept and clear cases wrote to `value`; it is reset so the next case starts from the
        // default.
        value = HotKeyShortcut::defaultShortcut();
    }
}

TEST_F(RecorderFixture, TabEndsRecordingAndMovesFocusOn)
{
    start();
    type(X11Keys::tab);
    EXPECT_FALSE(recorder->isRecording());
    // Tab is passed through, so besides ending the recording it moves focus off the toggle.
    EXPECT_NE(QApplication::focusWidget(), toggle());
}

TEST_F(RecorderFixture, EscapeWithNoShortcutWritesNothing)
{
    // Resets the value and refreshes the recorder so it shows no shortcut before recording starts.
    value.reset();
    recorder->refresh();
    start();
    type(X11Keys::escape);
    // Cancel writes nothing even when the shortcut is already none.
    EXPECT_EQ(log, std::vector<std::string>{"stopped"});
    EXPECT_FALSE(value.has_value());
}

TEST_F(RecorderFixture, ModifierKeysAloneChangeNothingAndPassOn)
{
    start();
    // A modifier press on its own returns false, so it is left to others. It neither ends nor
    // refuses the recording and is not announced.
    for (const X11Modifier& modifier : x11Modifiers()) {
        SCOPED_TRACE(modifier.key);
        QKeyEvent press(QEvent::KeyPress, modifier.key, Qt::NoModifier, modifier.xKeycode, modifier.keysym, 0);
        EXPECT_FALSE(recorder->handleKeyDown(press)) << "a modifier is not consumed";
    }
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(recorder->rejection().has_value());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(announcer.announcements.isEmpty());
}

TEST_F(RecorderFixture, AHeldRefusedChordIsAnnouncedOnce)
{
    start();
    // One press plus three auto-repeats: repeats are ignored, so only one refusal is announced.
    type(X11Keys::a, Qt::AltModifier, 3);
    EXPECT_TRUE(recorder->isRecording());
    ASSERT_EQ(announcer.announcements.size(), 1);
    EXPECT_EQ(announcer.announcements.front().text,
              QStringLiteral("Alt+A can’t be used. Shortcuts with only Alt are used by menus. Add Ctrl or Super."));
    // The stored rejection, the visible line and the announcement carry the same text.
    EXPECT_EQ(recorder->rejection(), announcer.announcements.front().text);
    EXPECT_EQ(recorder->rejectionLine()->text(), announcer.announcements.front().text);
    EXPECT_TRUE(recorder->rejectionLine()->isVisible());
}

TEST_F(RecorderFixture, AKeyWithoutAStoredCodeIsRefusedAloudOnce)
{
    start();
    // The media key Play (X keycode 172), held down: refused with the line, announced once; recording
    // goes on and nothing is written.
    const QKeyEvent play(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::ControlModifier, 172, 0, 0);
    // The repeat of the unmapped key still returns true but, being ignored, adds no second
    // announcement.
    const QKeyEvent held(QEvent::KeyPress, Qt::Key_MediaPlay, Qt::ControlModifier, 172, 0, 0, QString(), true);
    EXPECT_TRUE(recorder->handleKeyDown(play));
    EXPECT_TRUE(recorder->handleKeyDown(held));
    EXPECT_TRUE(recorder->isRecording());
    ASSERT_EQ(announcer.announcements.size(), 1);
    EXPECT_EQ(announcer.announcements.front().text, QStringLiteral("This key can’t be used for the review shortcut."));
    EXPECT_EQ(recorder->rejectionLine()->text(), announcer.announcements.front().text);
    EXPECT_TRUE(log.empty());
}

TEST_F(RecorderFixture, TheRejectionLineIsReplacedByTheNextRefusalAndClearedAtTheEnd)
{
    start();
    type(X11Keys::a, Qt::AltModifier);
    // A second refused chord replaces the first one's text rather than adding to it.
    type(X11Keys::q, Qt::ControlModifier);
    EXPECT_EQ(recorder->rejection(),
              QStringLiteral("Ctrl+Q can’t be used. Your desktop or most apps already use this shortcut. Choose a different shortcut."));
    // The window is made taller and laid out before its image is saved.
    window->resize(540, 160);
    QCoreApplication::processEvents();
    saveArtifact(window->grab().toImage(), QStringLiteral("settings"), QStringLiteral("recorder-rejection"));
    type(X11Keys::escape);
    // Ending the recording clears the rejection and hides its line, and a later start() shows
    // none.
    EXPECT_FALSE(recorder->rejection().has_value());
    EXPECT_FALSE(recorder->rejectionLine()->isVisible());
    // A new recording starts without one.
    start();
    EXPECT_FALSE(recorder->rejection().has_value());
}

TEST_F(RecorderFixture, SpaceOnTheIdleButtonStartsARecordingThatGoesOn)
{
    ASSERT_EQ(QApplication::focusWidget(), toggle());
    // Space pressed and released on the idle toggle starts one recording; the release must not
    // click the now-checked button and stop it again.
    type(X11Keys::space);
    EXPECT_TRUE(recorder->isRecording()) << "the release of Space must not click the button";
    EXPECT_EQ(log, std::vector<std::string>{"recording"});
    // Return on the idle button does the same.
    type(X11Keys::escape);
    type(X11Keys::returnKey);
    EXPECT_TRUE(recorder->isRecording());
}

TEST_F(RecorderFixture, WindowShortcutsReachTheRecorderWhileItRecords)
{
    // A window action on Ctrl+W, to show that it is shadowed only while recording.
    int closes = 0;
    auto* close = new QAction(window.get());
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, [&] { ++closes; });
    window->addAction(close);

    start();
    // While recording, the chord reaches the recorder and is refused instead of triggering the
    // action.
    type(X11Keys::w, Qt::ControlModifier);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(recorder->rejection(),
              QStringLiteral("Ctrl+W can’t be used. Your desktop or most apps already use this shortcut. Choose a different shortcut."));
    type(X11Keys::escape);
    // Idle, the shortcut is the window's again.
    type(X11Keys::w, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
}

// The idle toggle shows the shortcut as text, value and name. Recording checks it, paints its
// Button color with Highlight, shows "Recording" and hides the clear button. Clearing afterwards
// writes none and shows "None".
TEST_F(RecorderFixture, TitleValueAndClearFollowTheState)
{
    const ShortcutRecorderButtons* buttons = recorder->buttons();
    EXPECT_EQ(toggle()->text(), QStringLiteral("Super+Ctrl+Shift+B"));
    EXPECT_EQ(SettingsAccessibility::value(toggle()), QStringLiteral("Super+Ctrl+Shift+B"));
    EXPECT_EQ(toggle()->accessibleName(), QStringLiteral("Review screenshot"));
    EXPECT_EQ(toggle()->accessibleDescription(),
              QStringLiteral("Records a new shortcut. Press Escape to cancel or Delete to clear it."));
    EXPECT_EQ(toggle()->toolTip(), QStringLiteral("Click to record a new shortcut"));
    EXPECT_TRUE(buttons->clearButton()->isVisible());
    EXPECT_GE(toggle()->width(), ShortcutRecorderButtons::kMinimumToggleWidth);
    EXPECT_FALSE(toggle()->isChecked());
    const QColor idleButton = toggle()->palette().color(QPalette::Button);

    start();
    EXPECT_EQ(toggle()->text(), QStringLiteral("Type shortcut…"));
    EXPECT_TRUE(toggle()->isChecked()) << "recording holds the button down";
    // The checked state is also shown by color: Button takes the Highlight color and differs from
    // the idle color kept at 489.
    EXPECT_EQ(toggle()->palette().color(QPalette::Button), toggle()->palette().color(QPalette::Highlight));
    EXPECT_NE(toggle()->palette().color(QPalette::Button), idleButton);
    saveArtifact(window->grab().toImage(), QStringLiteral("settings"), QStringLiteral("recorder-recording"));
    EXPECT_EQ(SettingsAccessibility::value(toggle()), QStringLiteral("Recording"));
    EXPECT_EQ(toggle()->toolTip(),
              QStringLiteral("Type a key combination. Press Escape to cancel or Delete to clear the shortcut."));
    EXPECT_FALSE(recorder->buttons()->clearButton()->isVisible());

    type(X11Keys::escape);
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_EQ(toggle()->palette().color(QPalette::Button), idleButton);
    // Clear is visible again only once idle, so Escape comes first.
    recorder->buttons()->clearButton()->click();
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(lastAnnouncement(), QString::fromUtf8(kCleared));
    EXPECT_EQ(toggle()->text(), QStringLiteral("None"));
    EXPECT_EQ(SettingsAccessibility::value(toggle()), QStringLiteral("None"));
    EXPECT_FALSE(recorder->buttons()->clearButton()->isVisible());
}

// Goes through the accessibility interface a screen reader would use; its press action starts a
// recording like a click.
TEST_F(RecorderFixture, TheToggleTellsAScreenReaderItsValue)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Review screenshot"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Super+Ctrl+Shift+B"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("Records a new shortcut. Press Escape to cancel or Delete to clear it."));
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Recording"));
}

// The button shows only when idle and the value differs from {11, 0x160000}: another key, other
// modifiers or none all show it.
TEST_F(RecorderFixture, RestoreDefaultShowsOnlyWhileIdleAndTheShortcutDiffers)
{
    struct Case {
        const char* name;
        std::optional<HotKeyShortcut> value;
        bool recording;
        bool shows;
    };
    const Case cases[] = {
        {"the default", HotKeyShortcut::defaultShortcut(), false, false},
        {"another shortcut", HotKeyShortcut{40, 0x160000}, false, true},
        {"another key, same modifiers", HotKeyShortcut{40, 0x160000}, false, true},
        {"the same key, other modifiers", HotKeyShortcut{11, 0x120000}, false, true},
        {"none", std::nullopt, false, true},
        {"while recording", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        value = c.value;
        recorder->refresh();
        // The recording case starts a recording after refresh and ends it with Escape at 554, so
        // the next case begins idle.
        if (c.recording)
            toggle()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder->showsRestoreDefault(), c.shows);
        EXPECT_EQ(recorder->restoreButton()->isVisible(), c.shows);
        if (c.recording)
            type(X11Keys::escape);
    }
    // The tooltip names the default shortcut it would restore.
    EXPECT_EQ(recorder->restoreButton()->toolTip(), QStringLiteral("Use Super+Ctrl+Shift+B"));
}

TEST_F(RecorderFixture, RestoreDefaultWritesTheDefaultAsItIsStored)
{
    // The binding stores what it is given as the review shortcut's preference.
    MemoryPreferenceStore store;
    // Starts from a non-default value so the restore button is shown and can be clicked.
    value = HotKeyShortcut{40, 0x160000};
    recorder->refresh();
    log.clear();
    recorder->restoreButton()->click();
    ASSERT_TRUE(value);
    // Saving the restored value under the preference key gives JSON with the modifiers in decimal,
    // 1441792 for 0x160000.
    HotKeyShortcut::save(value, store, QString::fromLatin1(HotKeyShortcut::preferenceKey));
    EXPECT_EQ(store.bytesValue(QString::fromLatin1(HotKeyShortcut::preferenceKey)).value_or(QByteArray()),
              QByteArray(R"({"keyCode":11,"modifiers":1441792})"));
    // Restore writes once through the binding and, unlike clear, announces nothing.
    EXPECT_EQ(log, std::vector<std::string>{"write:11/1441792"});
    EXPECT_TRUE(announcer.announcements.isEmpty()) << "Restore Default says nothing";
}

TEST_F(RecorderFixture, ANarrowWindowPutsTheLabelAboveAndTheButtonsUnderEachOther)
{
    // A non-default value so the restore button is present in every layout below.
    value = HotKeyShortcut{40, 0x160000};
    recorder->refresh();
    window->resize(520, 160);
    QCoreApplication::processEvents();
    // Both the recorder's layout choice and the button group choose by index. Index 0 is the wide
    // arrangement at 520 pixels; index 1 is used at 260, and the buttons' group also switches to
    // index 1 at 150.
    EXPECT_EQ(recorder->layoutChoice()->currentIndex(), 0);
    window->resize(260, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder->layoutChoice()->currentIndex(), 1);
    saveArtifact(window->grab().toImage(), QStringLiteral("settings"), QStringLiteral("recorder-narrow"));
    window->resize(150, 240);
    QCoreApplication::processEvents();
    // The group is reached two parents up from the buttons; the cast checks that it really is a
    // FirstThatFits before its index is read.
    const auto* group = recorder->buttons()->parentWidget()->parentWidget();
    ASSERT_NE(qobject_cast<const FirstThatFits*>(group), nullptr);
    EXPECT_EQ(qobject_cast<const FirstThatFits*>(group)->currentIndex(), 1);
    // The label is left out for a screen reader: the toggle carries it.
    for (QLabel* label : recorder->findChildren<QLabel*>()) {
        // Only the label with the control's title is checked; other labels in the recorder are
        // skipped.
        if (label->text() != QStringLiteral("Review screenshot"))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(accessible, nullptr);
        EXPECT_TRUE(accessible->state().invisible);
    }
}

TEST_F(RecorderFixture, GoingAwayWhileRecordingEndsTheRecordingSilently)
{
    start();
    // Destroying the window destroys the recorder during a recording: it still reports "stopped"
    // once but announces nothing.
    window.reset();
    EXPECT_EQ(log, std::vector<std::string>{"stopped"});
    EXPECT_TRUE(announcer.announcements.isEmpty());
}

} // namespace
} // namespace quillfern
