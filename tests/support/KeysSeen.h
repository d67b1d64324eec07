#pragma once

#include "support/ManualClock.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>

namespace quillfern::testing {

// Counts what the keys a person types bring the program's windows, as they come: presses,
// automatic repeats and releases of one key. Each repeat also moves a manual clock on by the
// server's repeat interval, as the person's time passes while the key is down, and every counted
// event wakes the person's wait. Main thread.
class KeysSeen final : public QObject {
public:
    KeysSeen(Qt::Key key, X11TestClient& person, ManualClock* clock = nullptr)
        : key_(key), person_(person), clock_(clock)
    {
        qApp->installEventFilter(this);
    }
    int presses() const { return presses_; }
    int repeats() const { return repeats_; }
    int releases() const { return releases_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A press is offered to the shortcuts first (which may take it), then delivered to the
        // window and on to its widgets: every step shows the same event, by its server time.
        const bool press = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (!press && event->type() != QEvent::KeyRelease)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != key_)
            return false;
        if (press) {
            if (key->timestamp() == lastPress_)
                return false;
            lastPress_ = key->timestamp();
            // Qt may miss a repeat's pair (a release and a press of one instant) under load.
            if (key->isAutoRepeat() || key->timestamp() == lastRelease_) {
                ++repeats_;
                if (clock_)
                    clock_->advance(std::chrono::milliseconds(40));
            } else {
                ++presses_;
            }
        } else {
            if (key->isAutoRepeat() || key->timestamp() == lastRelease_)
                return false;
            lastRelease_ = key->timestamp();
            ++releases_;
        }
        emit person_.eventsArrived();
        return false;
    }

private:
    Qt::Key key_;
    X11TestClient& person_;
    ManualClock* clock_;
    int presses_ = 0;
    int repeats_ = 0;
    int releases_ = 0;
    quint64 lastPress_ = 0;
    quint64 lastRelease_ = 0;
};

} // namespace quillfern::testing
