#include "platform/X11WindowSystem.h"
#include "popup/CaptureDecisionPanel.h"
#include "popup/CapturePromptHostingView.h"
#include "popup/CapturePromptView.h"
#include "popup/LivePanelScreens.h"
#include "popup/PromptDecisionButtons.h"
#include "popup/PromptDetails.h"
#include "popup/PromptDurationPicker.h"
#include "popup/PromptFilenameField.h"
#include "popup/PromptErrorBanner.h"
#include "popup/PromptPreview.h"
#include "popup/PromptPreviewActions.h"
#include "platform/Pasteboard.h"
#include "services/GlobalHotKeyCenter.h"
#include "support/Artifacts.h"
#include "support/ChildTestRun.h"
#include "support/ClipboardTexts.h"
#include "support/KeysSeen.h"
#include "support/LastGuard.h"
#include "support/PopupHarness.h"
#include "support/X11TestClient.h"
#include "support/XvfbServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

// The popup on a real X server. The test starts its own Xvfb, with openbox or with no window
// manager, and runs this test program again on it under Qt's xcb platform; the child shows the
// popup on the real application model, and a second client on its own connection plays the person
// and the application they work in. Time in the model stays virtual; only X events are waited for.

namespace quillfern {
namespace {

using namespace quillfern::testing;
using namespace std::chrono_literals;

const char* const kRole = "QF_POPUP_X11_ROLE";
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// The popup of the child, on the live window layer and screens.
struct LivePopup {
    PopupHarness h;
    std::shared_ptr<X11WindowSystem> windows = std::make_shared<X11WindowSystem>();
    AppModel* model = nullptr;
    ScreenshotItem item;

    // `pasteboard`: the clipboard the popup copies to; the harness's recording one when none.
    explicit LivePopup(std::shared_ptr<Pasteboard> pasteboard = nullptr)
    {
        CapturePromptEnvironment environment = h.environment();
        if (pasteboard)
            environment.pasteboard = std::move(pasteboard);
        environment.windows = windows;
        environment.screens = std::make_shared<LivePanelScreens>();
        environment.coordinates = [] { return LivePanelScreens::coordinates(); };
        environment.appearance = [windows = windows] { return Appearance::live(*windows); };
        model = &h.make(environment);
        item = h.addRecord(QStringLiteral("Screenshot 1.png"));
    }

    void present()
    {
        model->enqueuePrompt(item.id);
        h.settle();
        h.advance(300ms);
    }
    void hide()
    {
        model->resolvePrompts({item.id});
        h.settle();
    }
    // The review shortcut's own action: the model's review gives the popup focus.
    void review()
    {
        model->reviewHotKeyAction()();
        h.settle();
    }

    CaptureDecisionPanel* panel() const { return h.controller->panel(); }
    WId panelId() const { return panel()->winId(); }

    // `count` screenshots waiting (named "Screenshot 1.png" and on, into `queued`), the first shown
    // over another application's window (`editor`), and the review shortcut has given the popup
    // the keyboard.
    ::testing::AssertionResult waitWithKeyboard(X11TestClient& person, int count, std::vector<ScreenshotItem>& queued,
                                                xcb_window_t& editor)
    {
        queued = {item};
        for (int n = 2; n <= count; ++n)
            queued.push_back(h.addRecord(QStringLiteral("Screenshot %1.png").arg(n)));
        editor = person.createWindow(QRect(200, 150, 560, 420), "Editor");
        if (!person.waitUntil([&] { return windows->activeWindow() == WId(editor); }))
            return ::testing::AssertionFailure() << "the editor never became active";
        present();
        for (std::size_t n = 1; n < queued.size(); ++n)
            model->enqueuePrompt(queued[n].id);
        h.settle();
        review();
        // Active for Qt, and the X server's keyboard there: the keys the person types go to it.
        if (!person.waitUntil([&] { return panel()->isActiveWindow() && person.inputFocus() == xcb_window_t(panelId()); }))
            return ::testing::AssertionFailure() << "the popup did not take focus";
        return ::testing::AssertionSuccess();
    }
};

// WM_HINTS: flags, then the input hint.
bool takesInput(X11TestClient& client, xcb_window_t window)
{
    const std::vector<std::uint32_t> hints = client.property(window, "WM_HINTS", XCB_ATOM_WM_HINTS);
    return hints.size() < 2 || !(hints[0] & 1) || hints[1] != 0;
}

TEST(PopupX11Child, WithOpenbox)
{
    if (qgetenv(kRole) != "openbox")
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    LivePopup popup;
    X11WindowSystem& windows = *popup.windows;
    ASSERT_TRUE(windows.hasWindowManager());

    // The person works in an editor, which lies under where the popup comes up.
    const xcb_window_t editor = person.createWindow(QRect(200, 150, 560, 420), "Editor");
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));
    popup.present();
    ASSERT_TRUE(popup.panel() && popup.panel()->isVisible());
    const auto panel = xcb_window_t(popup.panelId());
    person.watch(panel);
    const auto hinted = [&] {
        const std::vector<xcb_atom_t> states = person.atoms(panel, "_NET_WM_STATE");
        const std::vector<std::uint32_t> desktop = person.property(panel, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL);
        return contains(states, person.atom("_NET_WM_STATE_ABOVE"))
            && contains(states, person.atom("_NET_WM_STATE_SKIP_TASKBAR"))
            && contains(states, person.atom("_NET_WM_STATE_SKIP_PAGER")) && desktop.size() == 1
            && desktop[0] == kAllDesktops;
    };
    EXPECT_TRUE(person.waitUntil(hinted)) << "above, on every desktop, in no taskbar";
    EXPECT_FALSE(takesInput(person, panel));
    const std::vector<std::uint32_t> stacking = person.property(person.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    EXPECT_LT(std::find(stacking.begin(), stacking.end(), editor), std::find(stacking.begin(), stacking.end(), panel));
    QApplication::processEvents();
    EXPECT_EQ(windows.activeWindow(), WId(editor)) << "the editor keeps focus";
    EXPECT_FALSE(popup.panel()->isActiveWindow());
    // Bottom right, the card 24 from the screen's edges.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(popup.panel()->frameGeometry().bottomRight(), screen.bottomRight());
    saveArtifact(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("popup"),
                 QStringLiteral("x11-shown"));

    // The review shortcut, typed in the editor, gives the popup focus with Temporary focused.
    GlobalHotKeyCenter hotKeys;
    hotKeys.registerShortcut(HotKeyShortcut::defaultShortcut(), [&] { popup.review(); });
    person.typeChord({XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_Super_L}, XKB_KEY_b);
    ASSERT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return windows.activeWindow() == WId(panel) && popup.panel()->isActiveWindow();
    })) << "the popup takes focus";
    CapturePromptView* card = popup.h.controller->hostingView()->card();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(card->temporaryButton()));
    EXPECT_EQ(popup.h.controller->previousApp(), WId(editor));
    saveArtifact(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("popup"),
                 QStringLiteral("x11-focused"));

    // Hidden, it gives focus back to the editor.
    popup.hide();
    EXPECT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return windows.activeWindow() == WId(editor);
    })) << "focus back to the editor";

    // Focused again from another window, but the person then clicks into the editor: hiding leaves
    // focus there rather than taking it back to where the popup was focused from.
    const xcb_window_t notes = person.createWindow(QRect(10, 10, 150, 120), "Notes");
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(notes); }));
    const QRect editorFrame = person.geometry(editor);
    const QRect notesFrame = person.geometry(notes);
    QPoint inEditor(editorFrame.left() + 20, editorFrame.center().y());
    if (notesFrame.contains(inEditor))
        inEditor.setY(notesFrame.bottom() + 20);
    // The person's pointer rests in the editor, beside the popup.
    person.movePointer(inEditor);
    popup.present();
    popup.review();
    ASSERT_TRUE(person.waitUntil([&] { return popup.panel()->isActiveWindow(); }));
    EXPECT_EQ(popup.h.controller->previousApp(), WId(notes));
    // A click as a hand makes it, the button held down for a moment (xdotool, through XTest).
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));
    EXPECT_FALSE(popup.h.controller->isUserEngaged()) << "the popup no longer has focus";
    popup.hide();
    EXPECT_FALSE(person.waitUntil([&] {
        popup.h.settle();
        return windows.activeWindow() != WId(editor);
    }, 500)) << "nothing takes focus back to the notes";
    EXPECT_TRUE(person.waitUntil([&] { return person.inputFocus() == editor; }));
}

TEST(PopupX11Child, WithoutAWindowManager)
{
    if (qgetenv(kRole) != "bare")
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    LivePopup popup;
    X11WindowSystem& windows = *popup.windows;
    ASSERT_FALSE(windows.hasWindowManager());
    const xcb_window_t editor = person.createWindow(QRect(200, 150, 560, 420), "Editor");
    windows.activate(editor);
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));

    popup.present();
    ASSERT_TRUE(popup.panel() && popup.panel()->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(windows.activeWindow(), WId(editor));
    // No compositing manager: the margin around the card is cut away and shows what lies beneath.
    ASSERT_TRUE(Appearance::live(windows).reduceTransparency);
    ASSERT_TRUE(person.waitUntil([&] { return !popup.panel()->mask().isEmpty(); }));
    const QRect frame = popup.panel()->geometry();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    saveArtifact(screen, QStringLiteral("popup"), QStringLiteral("x11-no-window-manager"));
    EXPECT_EQ(screen.pixelColor(frame.left() + 8, frame.center().y()), QColor(Qt::white)) << "the editor, in the margin";
    EXPECT_NE(screen.pixelColor(frame.left() + 30, frame.center().y()), QColor(Qt::white)) << "the card";

    popup.review();
    ASSERT_TRUE(person.waitUntil(
        [&] { return windows.activeWindow() == WId(popup.panelId()) && popup.panel()->isActiveWindow(); }));
    popup.hide();
    EXPECT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return windows.activeWindow() == WId(editor);
    })) << "focus set back on the editor directly";
}

// A click on the see-through margin around the card reaches the window beneath (along the screen's
// edges, where scroll bars are), with a compositing manager (started before the popup shows, when
// the role asks for one) and without. A click on the card stays the popup's.
TEST(PopupX11Child, MarginClicksReachTheWindowBeneath)
{
    const QByteArray role = qgetenv(kRole);
    if (role != "margin" && role != "margin-composited")
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    LivePopup popup;
    X11WindowSystem& windows = *popup.windows;
    QProcess compositor;
    if (role == "margin-composited") {
        // The window system tells of the compositing manager once it runs; that wakes the wait.
        windows.onCompositingChanged([&] { emit person.eventsArrived(); });
        compositor.start(QStringLiteral("xcompmgr"), QStringList{});
        ASSERT_TRUE(compositor.waitForStarted(kLastGuardMs));
        ASSERT_TRUE(person.waitUntil([&] { return windows.hasCompositingManager(); }));
    }
    ASSERT_EQ(windows.hasCompositingManager(), role == "margin-composited");
    const xcb_window_t editor = person.createWindow(QRect(200, 150, 560, 420), "Editor");
    if (!windows.hasWindowManager())
        windows.activate(editor);
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));
    person.watchButtons(editor);
    popup.present();
    ASSERT_TRUE(popup.panel() && popup.panel()->isVisible());
    QApplication::processEvents();
    EXPECT_EQ(popup.panel()->mask().isEmpty(), role == "margin-composited") << "cut away only without one";

    const QRect frame = popup.panel()->frameGeometry();
    const QPoint margin(frame.left() + 8, frame.center().y());
    ASSERT_TRUE(person.geometry(editor).contains(margin)) << "the editor lies beneath the margin";
    // A window manager's frame takes the window's input shape once it has taken the window in.
    EXPECT_TRUE(person.waitUntil([&] { return !person.topLevelTakesPointerAt(xcb_window_t(popup.panelId()), margin); }))
        << "the window, and any frame around it, leave the margin to what lies beneath";
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-%1").arg(QLatin1String(role)));
    // The card's own click comes first; the server delivers in order.
    person.click(QPoint(frame.left() + 60, frame.top() + 50));
    person.click(margin);
    EXPECT_TRUE(person.waitUntil([&] { return person.buttonPresses(editor) >= 1; })) << "the margin's click reached the editor";
    EXPECT_EQ(person.buttonPresses(editor), 1) << "the card's click stayed in the popup";
    if (compositor.state() != QProcess::NotRunning) {
        compositor.terminate();
        compositor.waitForFinished(kLastGuardMs);
    }
}

// The person has given the popup the keyboard and works its duration list with the keys: Return
// and Escape close the list and do nothing else; the screenshot shown stays undecided, and so does
// the one waiting behind it.
TEST(PopupX11Child, KeysInTheDurationListStayThere)
{
    if (qgetenv(kRole) != "duration-keys")
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    LivePopup popup;
    X11WindowSystem& windows = *popup.windows;
    const ScreenshotItem next = popup.h.addRecord(QStringLiteral("Screenshot 2.png"));
    const xcb_window_t editor = person.createWindow(QRect(200, 150, 560, 420), "Editor");
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));
    person.watchStructure(person.root());
    popup.present();
    popup.model->enqueuePrompt(next.id);
    popup.h.settle();
    popup.review();
    ASSERT_TRUE(person.waitUntil([&] { return popup.panel()->isActiveWindow(); })) << "the popup takes focus";
    QPointer<CapturePromptView> card = popup.h.controller->hostingView()->card();
    QComboBox* list = card->durationPicker()->menu();
    const TemporaryDuration before = card->durationPicker()->duration();
    // What the keys change in the program wakes the wait, as the server's events do.
    QObject::connect(list, &QComboBox::currentIndexChanged, &person, [&person] { emit person.eventsArrived(); });
    QObject::connect(popup.model, &AppModel::itemsChanged, &person, [&person] { emit person.eventsArrived(); });
    QObject::connect(popup.model, &AppModel::promptQueueChanged, &person, [&person] { emit person.eventsArrived(); });
    // The person moves to the menu, as Tab would, and opens it from the keyboard.
    list->setFocus(Qt::TabFocusReason);
    const auto listOpen = [&] {
        popup.h.settle();
        return QApplication::activePopupWidget() != nullptr;
    };
    const auto stateOf = [&](const QUuid& id) {
        for (const ScreenshotItem& item : popup.model->items())
            if (item.id == id)
                return item.state;
        return ScreenshotItem::State::permanent;
    };

    person.typeChord({XKB_KEY_Alt_L}, XKB_KEY_Down);
    ASSERT_TRUE(person.waitUntil(listOpen)) << "the list opens";
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-duration-list-open"));
    person.typeChord({}, XKB_KEY_Down);
    person.typeChord({}, XKB_KEY_Return);
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); })) << "Return closes the list";
    // Whatever else the key would do has been done once the server has seen a later request.
    person.typeChord({}, XKB_KEY_Shift_L);
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); }));
    popup.h.advance(1s);
    ASSERT_TRUE(card) << "the card still shows the first screenshot";
    ASSERT_EQ(popup.h.controller->hostingView()->card(), card.data());
    EXPECT_EQ(popup.model->currentPromptID(), popup.item.id);
    EXPECT_EQ(stateOf(popup.item.id), ScreenshotItem::State::pending) << "Return in the list decided nothing";
    EXPECT_EQ(stateOf(next.id), ScreenshotItem::State::pending) << "nor the screenshot behind it";
    EXPECT_NE(card->durationPicker()->duration(), before) << "the list's choice was made";
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-duration-chosen-by-keys"));

    // The list closed but still focused takes its arrows, and Return there ends the choice only.
    const TemporaryDuration chosen = card->durationPicker()->duration();
    person.typeChord({}, XKB_KEY_Down);
    person.typeChord({}, XKB_KEY_Return);
    person.typeChord({}, XKB_KEY_Shift_L);
    ASSERT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return !card || card->durationPicker()->duration() != chosen;
    })) << "Down in the closed list chose the next duration";
    popup.h.advance(1s);
    EXPECT_EQ(popup.model->currentPromptID(), popup.item.id);
    EXPECT_EQ(stateOf(popup.item.id), ScreenshotItem::State::pending) << "Return on the closed list decided nothing";
    ASSERT_TRUE(card);

    // Escape closes the list; the popup stays.
    person.typeChord({XKB_KEY_Alt_L}, XKB_KEY_Down);
    ASSERT_TRUE(person.waitUntil(listOpen));
    person.typeChord({}, XKB_KEY_Escape);
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); })) << "Escape closes the list";
    person.typeChord({}, XKB_KEY_Shift_L);
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); }));
    popup.h.advance(1s);
    EXPECT_TRUE(popup.panel() && popup.panel()->isVisible()) << "Escape in the list did not dismiss the popup";
    EXPECT_EQ(popup.model->currentPromptID(), popup.item.id);

    // With the list closed, Return is the popup's own again: it decides Temporary for the shown one.
    card->temporaryButton()->setFocus(Qt::TabFocusReason);
    person.typeChord({}, XKB_KEY_Return);
    EXPECT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return stateOf(popup.item.id) == ScreenshotItem::State::temporary;
    }));
    EXPECT_EQ(stateOf(next.id), ScreenshotItem::State::pending);
}

// Four screenshots wait and the popup has the keyboard; the person holds Return down for a moment
// (about a second and a half: the server's repeat delay, then repeats every 40 ms). The press
// decides the first screenshot; its repeats decide nothing, though they come well after the
// next card's 0.3 s.
TEST(PopupX11Child, AHeldReturnDecidesOnce)
{
    if (qgetenv(kRole) != "held-return")
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    LivePopup popup;
    std::vector<ScreenshotItem> queued;
    xcb_window_t editor = XCB_WINDOW_NONE;
    ASSERT_TRUE(popup.waitWithKeyboard(person, 4, queued, editor));
    ASSERT_EQ(QApplication::focusWidget(), popup.h.controller->hostingView()->card()->temporaryButton());
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-held-return-before"));

    KeysSeen held(Qt::Key_Return, person, &popup.h.model.clock);
    person.holdKey(XKB_KEY_Return, true);
    // Three dozen repeats: a second and a half of the person's time, in which the model's turns run
    // as they come (the next card shows as soon as the first is decided).
    // (A popup that has run out of screenshots gives the keyboard back, and the repeats go elsewhere.)
    ASSERT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return held.repeats() >= 36 || !popup.panel()->isVisible();
    })) << "the server repeats the held key";
    person.holdKey(XKB_KEY_Return, false);
    // Everything the held key brought has come once a key typed after it has.
    KeysSeen after(Qt::Key_F12, person);
    person.typeChord({}, XKB_KEY_F12);
    ASSERT_TRUE(person.waitUntil([&] { return after.releases() > 0 || !popup.panel()->isVisible(); }));
    popup.h.settle();
    const auto stateOf = [&](const QUuid& id) {
        for (const ScreenshotItem& item : popup.model->items())
            if (item.id == id)
                return item.state;
        return ScreenshotItem::State::permanent;
    };
    EXPECT_EQ(stateOf(queued[0].id), ScreenshotItem::State::temporary) << "the press decided the first";
    for (std::size_t n = 1; n < queued.size(); ++n)
        EXPECT_EQ(stateOf(queued[n].id), ScreenshotItem::State::pending) << "repeats decided screenshot " << n + 1;
    EXPECT_EQ(popup.model->currentPromptID(), queued[1].id);
    QApplication::processEvents();
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-held-return-after"));

    // Pressed again, Return decides the next one: the key acts once a press, not once a card.
    popup.h.advance(1s);
    person.typeChord({}, XKB_KEY_Return);
    EXPECT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return stateOf(queued[1].id) == ScreenshotItem::State::temporary;
    }));
    EXPECT_EQ(stateOf(queued[2].id), ScreenshotItem::State::pending);
}

// The person has the duration list open when its screenshot leaves the folder (a sync tool moved
// it): the list closes with its card, and the keys typed for it (Down, Return, then Escape) decide
// nothing on the next screenshot, whose card holds the keyboard on no control until Tab or the
// review shortcut gives it one.
TEST(PopupX11Child, KeysForAListThatWentWithItsCardDecideNothing)
{
    if (qgetenv(kRole) != "list-gone")
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    LivePopup popup;
    X11WindowSystem& windows = *popup.windows;
    const ScreenshotItem next = popup.h.addRecord(QStringLiteral("Screenshot 2.png"));
    const ScreenshotItem last = popup.h.addRecord(QStringLiteral("Screenshot 3.png"));
    const xcb_window_t editor = person.createWindow(QRect(200, 150, 560, 420), "Editor");
    ASSERT_TRUE(person.waitUntil([&] { return windows.activeWindow() == WId(editor); }));
    popup.present();
    popup.model->enqueuePrompt(next.id);
    popup.model->enqueuePrompt(last.id);
    popup.h.settle();
    popup.review();
    ASSERT_TRUE(person.waitUntil([&] { return popup.panel()->isActiveWindow(); })) << "the popup takes focus";
    QObject::connect(popup.model, &AppModel::itemsChanged, &person, [&person] { emit person.eventsArrived(); });
    QObject::connect(popup.model, &AppModel::promptQueueChanged, &person, [&person] { emit person.eventsArrived(); });
    const auto card = [&] { return popup.h.controller->hostingView()->card(); };
    const auto listOpen = [&] {
        popup.h.settle();
        return QApplication::activePopupWidget() != nullptr;
    };
    const auto stateOf = [&](const QUuid& id) {
        for (const ScreenshotItem& item : popup.model->items())
            if (item.id == id)
                return item.state;
        return ScreenshotItem::State::permanent;
    };
    // Whatever a key does has been done once the server has seen a later request of the person's.
    const auto typed = [&](xcb_keysym_t key) {
        person.typeChord({}, key);
        person.typeChord({}, XKB_KEY_Shift_L);
        popup.h.settle();
    };

    card()->durationPicker()->menu()->setFocus(Qt::TabFocusReason);
    person.typeChord({XKB_KEY_Alt_L}, XKB_KEY_Down);
    ASSERT_TRUE(person.waitUntil(listOpen)) << "the list opens";
    // The screenshot leaves; its record goes, and the next screenshot's card takes its place.
    popup.model->removeRecords({popup.item.id});
    popup.h.settle();
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); })) << "the list went with its card";
    ASSERT_EQ(popup.model->currentPromptID(), next.id);
    popup.h.advance(1s);
    QApplication::processEvents();
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-list-gone-next-card"));
    EXPECT_EQ(dynamic_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr) << "no button holds the keyboard";

    for (const xcb_keysym_t key : {XKB_KEY_Down, XKB_KEY_Return, XKB_KEY_space, XKB_KEY_Up, XKB_KEY_Right, XKB_KEY_Return,
                                   XKB_KEY_Escape}) {
        typed(key);
        popup.h.advance(1s);
    }
    EXPECT_EQ(stateOf(next.id), ScreenshotItem::State::pending) << "the keys for the list decided nothing";
    EXPECT_EQ(popup.model->currentPromptID(), next.id);
    EXPECT_TRUE(popup.panel()->isVisible()) << "nor dismissed the popup";
    EXPECT_EQ(stateOf(last.id), ScreenshotItem::State::pending);

    // Tab gives the card a key of its own: the keyboard is on one of its controls again.
    typed(XKB_KEY_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(card()->isAncestorOf(QApplication::focusWidget()));
    QApplication::processEvents();
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-list-gone-tab"));

    // The same with the review shortcut: the list open again, on the next card, which goes too.
    card()->durationPicker()->menu()->setFocus(Qt::TabFocusReason);
    person.typeChord({XKB_KEY_Alt_L}, XKB_KEY_Down);
    ASSERT_TRUE(person.waitUntil(listOpen));
    popup.model->removeRecords({next.id});
    popup.h.settle();
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); }));
    ASSERT_EQ(popup.model->currentPromptID(), last.id);
    popup.h.advance(1s);
    typed(XKB_KEY_Return);
    popup.h.advance(1s);
    EXPECT_EQ(stateOf(last.id), ScreenshotItem::State::pending);
    popup.review();
    EXPECT_EQ(QApplication::focusWidget(), card()->temporaryButton());
    popup.h.advance(1s);
    typed(XKB_KEY_Return);
    EXPECT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return stateOf(last.id) == ScreenshotItem::State::temporary;
    })) << "Return, after the review shortcut, decides";
}

// The person is choosing in the duration list, or typing a name, when the screenshot leaves the
// folder, and the next one leaves too a moment later (a sync tool, a file manager moving several):
// the keys they go on typing (Down and Return for the list, letters and Return for the name) decide
// nothing on the third screenshot either, whose card holds them until Tab gives it a key of its own.
TEST(PopupX11Child, KeysForCardsThatLeftOneAfterAnotherDecideNothing)
{
    struct Case {
        const char* name;
        bool typing; // in the filename field, else in the open duration list
        std::vector<xcb_keysym_t> keys;
    };
    // A program run a case, each on a server of its own.
    const Case cases[] = {
        {"list", false, {XKB_KEY_Down, XKB_KEY_Return}},
        {"name", true, {XKB_KEY_r, XKB_KEY_e, XKB_KEY_c, XKB_KEY_Return}},
    };
    const auto chosen = std::find_if(std::begin(cases), std::end(cases), [](const Case& c) {
        return qgetenv(kRole) == QByteArray("cards-gone-") + c.name;
    });
    if (chosen == std::end(cases))
        GTEST_SKIP() << "helper of the live popup test";
    X11TestClient person(qgetenv("DISPLAY"));
    ASSERT_TRUE(person.isConnected());
    const Case& c = *chosen;
    LivePopup popup;
    std::vector<ScreenshotItem> queued;
    xcb_window_t editor = XCB_WINDOW_NONE;
    ASSERT_TRUE(popup.waitWithKeyboard(person, 4, queued, editor));
    QObject::connect(popup.model, &AppModel::itemsChanged, &person, [&person] { emit person.eventsArrived(); });
    QObject::connect(popup.model, &AppModel::promptQueueChanged, &person, [&person] { emit person.eventsArrived(); });
    QObject::connect(qApp, &QApplication::focusChanged, &person, [&person] { emit person.eventsArrived(); });
    const auto card = [&] { return popup.h.controller->hostingView()->card(); };
    const auto listOpen = [&] {
        popup.h.settle();
        return QApplication::activePopupWidget() != nullptr;
    };
    const auto stateOf = [&](const QUuid& id) {
        for (const ScreenshotItem& item : popup.model->items())
            if (item.id == id)
                return item.state;
        return ScreenshotItem::State::permanent;
    };
    // The keys typed, each handled by the program once the release of a key typed after them has
    // come (the server hands a client its events in order).
    KeysSeen marker(Qt::Key_F12, person);
    const auto typed = [&](const std::vector<xcb_keysym_t>& keys) {
        const int before = marker.releases();
        for (const xcb_keysym_t key : keys)
            person.typeChord({}, key);
        person.typeChord({}, XKB_KEY_F12);
        const bool handled = person.waitUntil([&] { return marker.releases() > before; });
        popup.h.settle();
        return handled;
    };

    if (c.typing) {
        QLineEdit* field = card()->details()->field()->lineEdit();
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(person.waitUntil([&] { return field->hasFocus(); }));
        ASSERT_TRUE(typed({XKB_KEY_x}));
        ASSERT_TRUE(person.waitUntil([&] { return card()->nameText().endsWith(u'x'); })) << "the field takes letters";
    } else {
        card()->durationPicker()->menu()->setFocus(Qt::TabFocusReason);
        person.typeChord({XKB_KEY_Alt_L}, XKB_KEY_Down);
        ASSERT_TRUE(person.waitUntil(listOpen)) << "the list opens";
    }
    // The first screenshot leaves; half a second later the second.
    popup.model->removeRecords({queued[0].id});
    popup.h.settle();
    ASSERT_TRUE(person.waitUntil([&] { return !listOpen(); }));
    ASSERT_EQ(popup.model->currentPromptID(), queued[1].id);
    popup.h.advance(500ms);
    popup.model->removeRecords({queued[1].id});
    popup.h.settle();
    ASSERT_EQ(popup.model->currentPromptID(), queued[2].id);
    popup.h.advance(1s);
    QApplication::processEvents();
    saveArtifact(person.grabScreen(), QStringLiteral("popup"), QStringLiteral("x11-cards-gone-%1-third-card").arg(QLatin1String(c.name)));
    EXPECT_TRUE(card()->keysWithheld()) << "the third card took the keys meant for the first";
    EXPECT_EQ(dynamic_cast<QAbstractButton*>(QApplication::focusWidget()), nullptr) << "no button holds the keyboard";

    ASSERT_TRUE(typed(c.keys));
    popup.h.advance(1s);
    EXPECT_EQ(stateOf(queued[2].id), ScreenshotItem::State::pending) << "the keys for the first card decided the third";
    EXPECT_EQ(popup.model->currentPromptID(), queued[2].id);
    EXPECT_EQ(stateOf(queued[3].id), ScreenshotItem::State::pending);

    // Tab gives the card a key of its own; Return then decides it.
    ASSERT_TRUE(typed({XKB_KEY_Tab}));
    ASSERT_TRUE(person.waitUntil([&] {
        const QWidget* focused = QApplication::focusWidget();
        return focused && focused != card() && card()->isAncestorOf(focused);
    })) << "Tab gave the keyboard to none of the card's controls";
    EXPECT_FALSE(card()->keysWithheld());
    popup.review();
    popup.h.advance(1s);
    ASSERT_TRUE(typed({XKB_KEY_Return}));
    EXPECT_TRUE(person.waitUntil([&] {
        popup.h.settle();
        return stateOf(queued[2].id) == ScreenshotItem::State::temporary;
    })) << "Return, once the card has a key of its own, decides";
}

// Another application that takes the CLIPBOARD at CurrentTime, again and again, from a connection
// of its own, until it is stopped: a claim this process makes meanwhile carries the time of an
// earlier event and is ignored by the server, as when a clipboard manager holds on to it.
class ClipboardGrabber {
public:
    explicit ClipboardGrabber(const QByteArray& display)
        : connection_(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // Property changes tell the server's time.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        static constexpr char kClipboard[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* atom
            = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof kClipboard - 1, kClipboard), nullptr);
        clipboard_ = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
    }
    ~ClipboardGrabber()
    {
        stop();
        xcb_disconnect(connection_);
    }
    bool isConnected() const { return !xcb_connection_has_error(connection_) && clipboard_ != XCB_ATOM_NONE; }

    // Waits until the server's clock has moved past the last claim, so that every event this
    // process has seen so far is older than the claims to come.
    void waitForTheServerClock()
    {
        const auto now = [&] {
            static constexpr char kName[] = "QF_CLOCK";
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                sizeof kName - 1, kName);
            xcb_flush(connection_);
            for (;;) {
                xcb_generic_event_t* event = xcb_wait_for_event(connection_);
                if (!event)
                    return xcb_timestamp_t(0);
                const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                const xcb_timestamp_t time = property ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
                std::free(event);
                if (property)
                    return time;
            }
        };
        const xcb_timestamp_t start = now();
        while (now() == start) {
        }
    }

    void start()
    {
        grabbing_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
                // One round trip a claim: the server is kept busy with claims, not buried in them.
                std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
            }
        });
        // Owned once the first claim has landed.
        while (!owns()) {
        }
    }
    void stop()
    {
        if (grabbing_.joinable()) {
            grabbing_.request_stop();
            grabbing_.join();
        }
    }
    bool owns()
    {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
        const bool owner = reply && reply->owner == window_;
        std::free(reply);
        return owner;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    std::jthread grabbing_;
};

// The popup on the live clipboard, while another application holds on to it: Copy and Copy Text
// say that the clipboard refused, not that the screenshot's file can't be read.
TEST(PopupX11Child, ARefusedCopySaysTheClipboardRefused)
{
    if (qgetenv(kRole) != "clipboard")
        GTEST_SKIP() << "helper of the live popup test";
    LivePopup popup(std::make_shared<LivePasteboard>());
    // A large screenshot: its file is read on a worker while the other application keeps claiming.
    QImage large(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x)
            line[x] = qRgb((x * 7 + y * 13) & 0xff, (x * y) & 0xff, (x ^ y) & 0xff);
    }
    ASSERT_TRUE(large.save(popup.item.url.toLocalFile(), "PNG"));
    popup.h.model.analyzer->texts.insert(popup.item.url, QStringLiteral("Total: 42"));
    popup.present();
    ASSERT_TRUE(popup.panel() && popup.panel()->isVisible());
    CapturePromptView* card = popup.h.controller->hostingView()->card();
    const auto banner = [&] {
        return card->errorBanner()->isVisibleTo(card) ? card->errorBanner()->messageLabel()->text() : QString();
    };

    // The clipboard takes a copy while nobody else claims it.
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    popup.h.settle();
    ASSERT_EQ(banner(), QString());

    ClipboardGrabber rival(qgetenv("DISPLAY"));
    ASSERT_TRUE(rival.isConnected());
    rival.start();
    rival.waitForTheServerClock();
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    popup.h.settle();
    EXPECT_EQ(card->errorBanner()->titleLabel()->text(), QString::fromUtf8("Couldn’t Copy Screenshot"));
    EXPECT_EQ(banner(), kImageRefused);
    QApplication::processEvents();
    saveArtifact(popup.panel()->grab().toImage(), QStringLiteral("popup"), QStringLiteral("x11-copy-refused"));

    QTest::mouseClick(card->preview()->actions()->copyTextButton(), Qt::LeftButton);
    popup.h.settle();
    EXPECT_EQ(card->errorBanner()->titleLabel()->text(), QString::fromUtf8("Couldn’t Copy Text"));
    EXPECT_EQ(banner(), kTextRefused);
    EXPECT_FALSE(card->notice()) << "not told as copied";
    QApplication::processEvents();
    saveArtifact(popup.panel()->grab().toImage(), QStringLiteral("popup"), QStringLiteral("x11-copy-text-refused"));
    EXPECT_TRUE(rival.owns());
}

enum class WindowManager { Openbox, None };

// Runs `childTest` of this program again, as the helper in `role`, on an Xvfb of its own.
void runOnXvfb(const char* role, const char* childTest, WindowManager windowManager = WindowManager::Openbox)
{
    if (!qgetenv(kRole).isEmpty())
        GTEST_SKIP() << "already the helper";
    const bool openbox = windowManager == WindowManager::Openbox;
    XvfbServer server{{.screen = "800x600x24", .windowManager = openbox}};
    ASSERT_TRUE(server.isRunning() && (!openbox || server.hasWindowManager())) << server.failure().toStdString();
    runChildTest(server, kRole, role, QStringLiteral("PopupX11Child.") + QString::fromLatin1(childTest));
}

TEST(PopupX11, ARefusedCopySaysTheClipboardRefused)
{
    runOnXvfb("clipboard", "ARefusedCopySaysTheClipboardRefused");
}

TEST(PopupX11, ShowsAboveWithoutTakingFocusAndGivesFocusBack)
{
    runOnXvfb("openbox", "WithOpenbox");
}

TEST(PopupX11, KeysInTheDurationListDecideNothing)
{
    runOnXvfb("duration-keys", "KeysInTheDurationListStayThere");
}

TEST(PopupX11, AHeldReturnDecidesOnlyTheShownScreenshot)
{
    runOnXvfb("held-return", "AHeldReturnDecidesOnce");
}

TEST(PopupX11, KeysForAListThatWentWithItsCardDecideNothing)
{
    runOnXvfb("list-gone", "KeysForAListThatWentWithItsCardDecideNothing");
}

TEST(PopupX11, KeysForAListWhoseCardsLeftOneAfterAnotherDecideNothing)
{
    runOnXvfb("cards-gone-list", "KeysForCardsThatLeftOneAfterAnotherDecideNothing");
}

TEST(PopupX11, KeysForANameWhoseCardsLeftOneAfterAnotherDecideNothing)
{
    runOnXvfb("cards-gone-name", "KeysForCardsThatLeftOneAfterAnotherDecideNothing");
}

TEST(PopupX11, WithoutAWindowManagerTheMarginLetsThroughWhatLiesBeneath)
{
    runOnXvfb("bare", "WithoutAWindowManager", WindowManager::None);
}

TEST(PopupX11, AClickInTheMarginReachesTheWindowBeneath)
{
    runOnXvfb("margin", "MarginClicksReachTheWindowBeneath");
}

void runWithCompositingManager(bool windowManager)
{
    if (!qgetenv(kRole).isEmpty())
        GTEST_SKIP() << "already the helper";
    if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        GTEST_SKIP() << "xcompmgr, the compositing manager this test starts, is not installed (scripts/common.sh lists it)";
    XvfbServer server{{.screen = "800x600x24", .windowManager = windowManager}};
    ASSERT_TRUE(server.isRunning() && server.hasWindowManager() == windowManager) << server.failure().toStdString();
    runChildTest(server, kRole, "margin-composited", QStringLiteral("PopupX11Child.MarginClicksReachTheWindowBeneath"));
}

TEST(PopupX11, AClickInTheMarginReachesTheWindowBeneathWithACompositingManager)
{
    runWithCompositingManager(false);
}

// The window sits in a frame of the window manager's, which takes the window's input region only
// from a change made once it manages the window.
TEST(PopupX11, AClickInTheMarginReachesTheWindowBeneathWithACompositingAndAWindowManager)
{
    runWithCompositingManager(true);
}

} // namespace
} // namespace quillfern
