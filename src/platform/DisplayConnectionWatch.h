#pragma once

#include <QObject>

#include <functional>
#include <thread>

namespace quillfern {

// The application's connection to its X server, watched for its end: the server going away (a
// session whose display server ends before its programs) or the connection being cut. Qt's xcb
// platform ends the process with exit(1) at its next look at a broken connection, without a quit
// and while the program's threads go on; this tells the program as soon as the server hangs up.
//
// A thread of its own waits on the connection's socket for the hang-up alone (POLLRDHUP): the
// server's ordinary traffic, which Qt's own reader takes, never wakes it. At the hang-up it runs
// `onHangUp` there, at once, and then `closed` is emitted on the main thread.
class DisplayConnectionWatch final : public QObject {
    Q_OBJECT
public:
    // Watches the application's X connection; with no such connection (another platform, or no
    // display) it watches nothing. Main thread, after the application object.
    explicit DisplayConnectionWatch(std::function<void()> onHangUp = {}, QObject* parent = nullptr);
    // Watches the connected socket `socket` instead (for tests); the caller keeps it open.
    DisplayConnectionWatch(int socket, std::function<void()> onHangUp, QObject* parent = nullptr);
    // Stops the thread; a hang-up not yet told is not told. Main thread.
    ~DisplayConnectionWatch() override;
    DisplayConnectionWatch(const DisplayConnectionWatch&) = delete;
    DisplayConnectionWatch& operator=(const DisplayConnectionWatch&) = delete;

    bool isWatching() const { return thread_.joinable(); }

signals:
    void closed();

private:
    void watch(int socket, std::function<void()> onHangUp);

    // Written to stop the thread.
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace quillfern
