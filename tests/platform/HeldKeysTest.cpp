// Which presses of a held key reach the program, as Qt hands them over from the X server: its
// repeats marked or not, a repeat's release and press in either order, its release dropped.

#include "platform/HeldKeys.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillfern {
namespace {

// A button that counts the Return presses it is given.
class CountingButton final : public QPushButton {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return)
            ++presses;
        event->accept();
    }
};

// Return's key code on the X server.
constexpr quint32 kReturnCode = 36;

// A key event as Qt hands it over; `server` is a release only the X server sent, which Qt never
// hands over (it was addressed to a window that has closed).
struct Key {
    QEvent::Type type;
    quint64 time;
    bool autoRepeat = false;
    bool server = false;
};

// Sends Return as the events `keys` to a focused button in a window of its own; how many presses
// reached it.
int pressesReaching(const std::vector<Key>& keys)
{
    CountingButton button;
    button.show();
    button.activateWindow();
    button.setFocus(Qt::OtherFocusReason);
    QApplication::setActiveWindow(&button);
    for (const Key& key : keys) {
        // As the server sent it, before Qt reads it.
        xcb_key_press_event_t sent{};
        sent.response_type = key.type == QEvent::KeyPress ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        sent.detail = xcb_keycode_t(kReturnCode);
        sent.time = xcb_timestamp_t(key.time);
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &sent, nullptr);
        if (key.server)
            continue;
        QKeyEvent event(key.type, Qt::Key_Return, Qt::NoModifier, kReturnCode, 0, 0, QString(), key.autoRepeat);
        event.setTimestamp(key.time);
        QApplication::sendEvent(&button, &event);
    }
    return button.presses;
}

TEST(HeldKeysTest, APressOfAKeyHeldDownActsOnceWhicheverWayItsRepeatsCome)
{
    guardHeldKeys();
    constexpr auto press = QEvent::KeyPress;
    constexpr auto release = QEvent::KeyRelease;
    struct Case {
        const char* name;
        std::vector<Key> keys;
        int reaching;
    };
    const Case cases[] = {
        {"pressed and let go, twice", {{press, 10}, {release, 90}, {press, 400}, {release, 480}}, 2},
        {"repeats marked by Qt", {{press, 10}, {release, 600, true}, {press, 600, true}, {release, 640, true}, {press, 640, true}}, 1},
        {"a repeat Qt did not mark: its release, then its press of the same instant",
         {{press, 10}, {release, 600}, {press, 600}}, 1},
        {"a repeat whose release Qt dropped, its press not marked", {{press, 10}, {release, 600, false, true}, {press, 600}}, 1},
        {"a repeat Qt handed over press first, its release after",
         {{press, 10}, {release, 600, true}, {press, 600, true}, {release, 640, false, true}, {press, 640}}, 1},
        {"a tap whose release came in the same millisecond, twice", {{press, 10}, {release, 10}, {press, 400}, {release, 400}}, 2},
        {"pressed again after a release Qt dropped", {{press, 10}, {release, 90, false, true}, {press, 400}}, 2},
        {"let go, then pressed again", {{press, 10}, {release, 600, true}, {press, 600, true}, {release, 700}, {press, 900}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pressesReaching(c.keys), c.reaching);
        // Let go between the cases, as a hand does.
        pressesReaching({{release, 5000}});
    }
}

} // namespace
} // namespace quillfern
