// Return, and Enter, on a focused button press that button in every window of the program that has
// buttons, as Space does, never the window's own action for the key: on a real X server, Xvfb of
// the test's own with openbox, this test program run again on it under Qt's xcb platform, and a
// second client playing the person, whose keys reach the windows through XTest.

#include "app/AboutView.h"
#include "app/ClearInboxRecordsButton.h"
#include "app/FixedWindow.h"
#include "app/GeneralSettingsPane.h"
#include "app/KeyboardSettingsPane.h"
#include "app/ScreenshotsSettingsPane.h"
#include "app/ShortcutRecorder.h"
#include "app/ShortcutRecorderButtons.h"
#include "app/WelcomeView.h"
#include "inbox/ContentView.h"
#include "inbox/CropEditorActionRow.h"
#include "inbox/InboxDetail.h"
#include "inbox/ScreenshotDetailView.h"
#include "platform/X11WindowSystem.h"
#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptView.h"
#include "popup/LivePanelScreens.h"
#include "popup/PromptDecisionButtons.h"
#include "support/Artifacts.h"
#include "support/ChildTestRun.h"
#include "support/CropEditorFixture.h"
#include "support/InboxWindowFixture.h"
#include "support/KeysSeen.h"
#include "support/PopupHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordingUrlHandler.h"
#include "support/SettingsHarness.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <functional>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;

const char* const kFocusedReturnRole = "QF_FOCUSED_RETURN_X11_ROLE";

// The person at the keyboard, and what each window's case needs of them.
class KeyboardPerson {
public:
    KeyboardPerson()
        : client(qgetenv("DISPLAY"))
    {
    }

    // `window` active for Qt and holding the X server's keyboard, so that keys typed reach it;
    // `settle` runs what the window waits for meanwhile.
    bool waitForKeyboard(QWidget* window, const std::function<void()>& settle)
    {
        return client.waitUntil([&] {
            settle();
            return window && window->isActiveWindow() && client.inputFocus() == xcb_window_t(window->winId());
        });
    }

    // Gives `button` the focus, pictures its window as `picture`, then types each key: counts the
    // clicks of `button` and of `other` (the window's own action for Return, when it has one).
    // Returns once the program has had every key; or, for a key that `closes` the window or covers
    // it with a modal one (where the keys after it go is the window manager's choice, or Qt's modal
    // rule drops them), once either button was pressed.
    struct Clicks {
        int button = 0;
        int other = 0;
    };
    Clicks press(QAbstractButton* button, QAbstractButton* other, const std::vector<xcb_keysym_t>& keys,
                 const QString& picture, const std::function<void()>& settle, bool closes = false)
    {
        Clicks clicks;
        button->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(client.waitUntil([&] {
            settle();
            return button->isVisible() && button->hasFocus();
        })) << "the button did not take the focus";
        QApplication::processEvents();
        saveArtifact(button->window()->grab().toImage(), QStringLiteral("focused-return"), picture);
        const QMetaObject::Connection counted = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks.button; });
        QMetaObject::Connection otherCounted;
        if (other)
            otherCounted = QObject::connect(other, &QAbstractButton::clicked, [&] { ++clicks.other; });
        if (closes) {
            for (const xcb_keysym_t key : keys)
                client.typeChord({}, key);
            EXPECT_TRUE(client.waitUntil([&] {
                settle();
                return clicks.button + clicks.other > 0;
            })) << "the key pressed no button";
        } else {
            type(keys, settle);
        }
        QObject::disconnect(counted);
        QObject::disconnect(otherCounted);
        return clicks;
    }

    // Types `keys`, then a key of no use to any window: once the program has had its release, it
    // has had every key before it.
    void type(const std::vector<xcb_keysym_t>& keys, const std::function<void()>& settle)
    {
        KeysSeen sentinel(Qt::Key_F12, client);
        for (const xcb_keysym_t key : keys)
            client.typeChord({}, key);
        client.typeChord({}, XKB_KEY_F12);
        EXPECT_TRUE(client.waitUntil([&] {
            settle();
            return sentinel.releases() > 0;
        })) << "the keys never reached the program";
        settle();
    }

    X11TestClient client;
};

const std::vector<xcb_keysym_t> kReturnThenEnter{XKB_KEY_Return, XKB_KEY_KP_Enter};

// Settings, with the pane of `tab` chosen.
void openSettings(SettingsHarness& h, KeyboardPerson& person, SettingsView::Tab tab)
{
    h.open();
    ASSERT_TRUE(person.waitForKeyboard(h.frame.get(), [&] { h.settle(); })) << "the window manager did not activate Settings";
    // Opened anew, the window starts at General.
    h.view().setCurrentTab(tab);
    h.settle();
}

void settingsChoose(KeyboardPerson& person)
{
    SettingsHarness h;
    ASSERT_NO_FATAL_FAILURE(openSettings(h, person, SettingsView::Tab::screenshots));
    const KeyboardPerson::Clicks clicks = person.press(h.view().screenshotsPane()->chooseButton(), nullptr, kReturnThenEnter,
                                               QStringLiteral("settings-choose"), [&] { h.settle(); });
    EXPECT_EQ(clicks.button, 2) << "Return and Enter on Choose… did not choose";
    EXPECT_EQ(h.harness.folderPicker->requests.size(), 2u);
}

void settingsClearRecords(KeyboardPerson& person)
{
    SettingsHarness h;
    // With a record to forget: the button is there to press.
    h.model().setItems({RecordBuilder().path(QStringLiteral("/s/Shot.png")).build()});
    ASSERT_NO_FATAL_FAILURE(openSettings(h, person, SettingsView::Tab::general));
    GeneralSettingsPane& pane = *h.view().generalPane();
    // The confirmation it opens is modal: keys after the Return go to it or nowhere.
    const KeyboardPerson::Clicks clicks = person.press(pane.clearButton(), nullptr, {XKB_KEY_Return},
                                               QStringLiteral("settings-clear-records"), [&] { h.settle(); },
                                               /*closes=*/true);
    EXPECT_EQ(clicks.button, 1);
    EXPECT_TRUE(pane.isConfirmingClearRecords()) << "Return on Clear Inbox Records… asked nothing";
    if (pane.clearDialog())
        pane.clearDialog()->reject();
    h.settle();
}

// The recorder keeps its own Return: on its button it starts recording, and while it records the
// key is one it refuses, and recording goes on.
void settingsRecorder(KeyboardPerson& person)
{
    SettingsHarness h;
    ASSERT_NO_FATAL_FAILURE(openSettings(h, person, SettingsView::Tab::keyboard));
    ShortcutRecorder& recorder = *h.view().keyboardPane()->recorder();
    person.press(recorder.buttons()->toggleButton(), nullptr, {XKB_KEY_Return}, QStringLiteral("settings-recorder"),
                 [&] { h.settle(); });
    EXPECT_TRUE(recorder.isRecording()) << "Return on the recorder's button did not start recording";
    person.type({XKB_KEY_Return}, [&] { h.settle(); });
    EXPECT_TRUE(recorder.isRecording()) << "Return while recording stopped it";
    EXPECT_TRUE(recorder.rejection().has_value()) << "Return while recording was not the recorder's";
    person.type({XKB_KEY_Escape}, [&] { h.settle(); });
    EXPECT_FALSE(recorder.isRecording());
}

void welcomeHelp(KeyboardPerson& person)
{
    ModelHarness models;
    AppModel& model = models.make();
    RecordingUrlHandler handler;
    WelcomeView view(model);
    configureFixedWindow(view, WelcomeView::kSize);
    view.show();
    ASSERT_TRUE(person.waitForKeyboard(&view, [&] { models.settle(); }));
    WelcomeActions& actions = *view.content()->actions();
    const KeyboardPerson::Clicks clicks = person.press(actions.helpButton(), actions.chooseFolderButton(), {XKB_KEY_Return},
                                               QStringLiteral("welcome-help"), [&] { models.settle(); });
    EXPECT_EQ(clicks.button, 1);
    EXPECT_EQ(clicks.other, 0) << "Return chose a folder";
    EXPECT_EQ(handler.opened.size(), 1);
}

void aboutWebsite(KeyboardPerson& person)
{
    RecordingUrlHandler handler;
    AboutView view;
    configureFixedWindow(view, AboutView::kSize);
    view.show();
    ASSERT_TRUE(person.waitForKeyboard(&view, [] {}));
    const QList<AboutLinkButton*> links = view.findChildren<AboutLinkButton*>();
    ASSERT_FALSE(links.isEmpty());
    const KeyboardPerson::Clicks clicks = person.press(links.front(), nullptr, {XKB_KEY_Return}, QStringLiteral("about-link"), [] {});
    EXPECT_EQ(clicks.button, 1);
    EXPECT_EQ(handler.opened, QList<QUrl>{links.front()->url()});
}

void inboxMove(KeyboardPerson& person)
{
    InboxWindowFixture fixture;
    const ScreenshotItem item = RecordBuilder()
                                    .id(RecordBuilder::uuid(1))
                                    .path(QStringLiteral("/s/Shot.png"))
                                    .fileIdentity(*ModelHarness::anyRegularFile(QUrl()))
                                    .build();
    fixture.model().setWatchFolderURL(QUrl::fromLocalFile(QStringLiteral("/s")));
    fixture.model().setItems({item});
    fixture.model().setSelectedItemIDs({item.id});
    ContentView& window = fixture.open(QSize(760, 520));
    ASSERT_TRUE(person.waitForKeyboard(&window, [&] { fixture.settle(); }));
    ScreenshotDetailView* detail = window.detail()->detailView();
    ASSERT_TRUE(detail);
    const KeyboardPerson::Clicks clicks = person.press(detail->moveButton(), detail->keepButton(), {XKB_KEY_Return},
                                               QStringLiteral("inbox-move"), [&] { fixture.settle(); });
    EXPECT_EQ(clicks.button, 1);
    EXPECT_EQ(clicks.other, 0) << "Return kept the screenshot";
    EXPECT_EQ(fixture.harness.savePanel->requests.size(), 1u);
}

void cropEditorCancel(KeyboardPerson& person)
{
    CropEditorFixture fixture;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const ScreenshotItem item = fixture.addRecord(fixture.writeScreenshot(QStringLiteral("Shot.png"), image));
    QPointer<ImageEditorView> editor = fixture.openLoaded(item, false);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(person.waitForKeyboard(editor, [&] { fixture.harness.settle(); }));
    auto* row = editor->findChild<CropEditorActionRow*>();
    ASSERT_TRUE(row);
    QPushButton* fallback = nullptr;
    for (QPushButton* button : editor->findChildren<QPushButton*>()) {
        if (button->isDefault())
            fallback = button;
    }
    ASSERT_TRUE(fallback) << "the crop editor has no default button to tell apart";
    ASSERT_NE(fallback, row->cancelButton());
    const KeyboardPerson::Clicks clicks = person.press(row->cancelButton(), fallback, {XKB_KEY_Return},
                                                       QStringLiteral("crop-editor-cancel"), [&] { fixture.harness.settle(); }, true);
    EXPECT_EQ(clicks.button, 1);
    EXPECT_EQ(clicks.other, 0) << "Return pressed the editor's default button";
    EXPECT_TRUE(!editor || !editor->isVisible());
}

void popupCopy(KeyboardPerson& person)
{
    PopupHarness h;
    CapturePromptEnvironment environment = h.environment();
    auto windows = std::make_shared<X11WindowSystem>();
    environment.windows = windows;
    environment.screens = std::make_shared<LivePanelScreens>();
    environment.coordinates = [] { return LivePanelScreens::coordinates(); };
    environment.appearance = [windows] { return Appearance::live(*windows); };
    AppModel& model = h.make(environment);
    const ScreenshotItem item = h.addRecord(QStringLiteral("Screenshot 1.png"));
    // The person works in another application when the screenshot comes, and gives the popup the
    // keyboard with the review shortcut.
    const xcb_window_t editor = person.client.createWindow(QRect(200, 150, 560, 420), "Editor");
    ASSERT_TRUE(person.client.waitUntil([&] { return windows->activeWindow() == WId(editor); }));
    model.enqueuePrompt(item.id);
    h.settle();
    h.advance(300ms);
    model.reviewHotKeyAction()();
    h.settle();
    CaptureDecisionPanel* panel = h.controller->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(person.waitForKeyboard(panel, [&] { h.settle(); })) << "the popup did not take the keyboard";
    // Past the card's guard against presses meant for the one before.
    h.advance(1s);
    auto* card = panel->findChild<CapturePromptView*>();
    ASSERT_TRUE(card);
    const KeyboardPerson::Clicks clicks = person.press(card->copyButton(), card->temporaryButton(), {XKB_KEY_Return},
                                               QStringLiteral("popup-copy"), [&] { h.settle(); });
    EXPECT_EQ(clicks.button, 1);
    EXPECT_EQ(clicks.other, 0) << "Return made the screenshot Temporary";
    person.client.destroyWindow(editor);
}

TEST(FocusedButtonX11Child, ReturnPressesTheFocusedButtonInEveryWindow)
{
    if (qgetenv(kFocusedReturnRole) != "child")
        GTEST_SKIP() << "helper of the X11 focused-button test";
    KeyboardPerson person;
    ASSERT_TRUE(person.client.isConnected());
    const struct {
        const char* name;
        void (*run)(KeyboardPerson&);
    } windows[] = {
        {"Settings: Choose… (Return, then Enter)", settingsChoose},
        {"Settings: Clear Inbox Records…", settingsClearRecords},
        {"Settings: the shortcut recorder's button", settingsRecorder},
        {"Welcome: Help", welcomeHelp},
        {"About: a link", aboutWebsite},
        {"Inbox: Move… in the detail", inboxMove},
        {"crop editor: Cancel", cropEditorCancel},
        {"popup: Copy", popupCopy},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.name);
        window.run(person);
    }
}

TEST(FocusedButtonX11, ReturnPressesTheFocusedButtonInEveryWindow)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "openbox is not installed";
    XvfbServer server{{.screen = "1280x900x24", .windowManager = true}};
    if (!server.isRunning())
        GTEST_SKIP() << "Xvfb could not start: " << server.failure().toStdString();
    ASSERT_TRUE(server.hasWindowManager());
    runChildTest(server, kFocusedReturnRole, "child", QStringLiteral("FocusedButtonX11Child.ReturnPressesTheFocusedButtonInEveryWindow"));
}

} // namespace
} // namespace quillfern
