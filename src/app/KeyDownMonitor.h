#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

namespace quillfern {

// Sees every key press of the whole application while it is started, before the widget it is meant
// for: an application event filter, installed exactly while started. A press the handler consumes
// goes no further. While started it also claims, on the focused widget's behalf, every key that is
// not a modifier or lock key before shortcuts are resolved, so that Ctrl+W, Ctrl+Q and the other
// menu and window shortcuts reach the handler instead of closing or quitting. Stopped when it goes
// away. Main thread.
class KeyDownMonitor final : public QObject {
    Q_OBJECT
public:
    // Returns whether it consumed the press.
    using Handler = std::function<bool(const QKeyEvent&)>;

    explicit KeyDownMonitor(QObject* parent = nullptr);
    ~KeyDownMonitor() override;

    // Stops first, then watches with `handler`.
    void start(Handler handler);
    void stop();
    bool isStarted() const { return started_; }

    // Shift, Ctrl, Super, Alt, AltGr, Hyper, the level shifts and the Caps Lock and Num Lock keys:
    // keys that change other keys rather than being one, and that X11 reports as presses of their own.
    static bool isModifierKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
    bool started_ = false;
};

} // namespace quillfern
