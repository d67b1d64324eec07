#pragma once

#include <functional>

class QObject;
class QSocketNotifier;

namespace quillfern {

// Wakes the main thread from any thread through an eventfd watched by the main event loop. The
// wake carries no data: callers hand their data over in their own mutex-guarded queues. Qt's
// cross-thread event posting is avoided because Qt is not built for ThreadSanitizer, and two
// threads posting into its event list look like a race there.
class MainThreadWaker {
public:
    // Main thread. `onWake` runs on the main thread after one or more wake() calls.
    explicit MainThreadWaker(std::function<void()> onWake);
    // Main thread, once no other thread can call wake() any more.
    ~MainThreadWaker();
    MainThreadWaker(const MainThreadWaker&) = delete;
    MainThreadWaker& operator=(const MainThreadWaker&) = delete;

    // Any thread.
    void wake();

private:
    void woken();

    std::function<void()> onWake_;
    int fd_ = -1;
    QObject* context_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillfern
