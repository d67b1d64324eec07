#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

namespace quillfern {

// An X server of the test's own: Xvfb on a display number it picks itself (-displayfd), with a
// window manager when asked, stopped when the object goes away.
class XvfbServer {
public:
    struct Options {
        // Xvfb's -screen 0 geometry, such as "320x240x24"; empty keeps Xvfb's default.
        QByteArray screen;
        // Keeps the server's state when the last client disconnects (-noreset).
        bool noReset = false;
        // When QUILLFERN_LIVE_DISPLAY names a display, that one is used instead and nothing is
        // started (to run the same tests against a real desktop).
        bool allowLiveDisplay = false;
        // Also starts a window manager (openbox) on the server and waits until it has finished
        // starting, so that the next window mapped is managed and focused as any later one would be;
        // it lives as long as the server. Its settings and caches go to a folder of its own.
        bool windowManager = false;
    };

    XvfbServer() : XvfbServer(Options{}) {}
    explicit XvfbServer(const Options& options);
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    // Such as ":3".
    QByteArray display() const { return display_; }
    QString failure() const { return failure_; }
    // Whether this object started the server (and so may stop it).
    bool ownsServer() const { return pid_ > 0; }

    // Whether the window manager asked for runs (false when none was asked for).
    bool hasWindowManager() const { return windowManagerPid_ > 0; }

    // Ends the window manager and the server and waits until they have gone.
    void stop();

private:
    void startWindowManager();

    QByteArray display_;
    QString failure_;
    pid_t pid_ = -1;
    pid_t windowManagerPid_ = -1;
    std::unique_ptr<QTemporaryDir> windowManagerHome_;
};

} // namespace quillfern
