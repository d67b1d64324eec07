#include "platform/DisplayConnectionWatch.h"

#include "platform/MainThread.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quillfern {

namespace {

// The socket of the application's own X connection, or -1.
int applicationDisplaySocket()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return -1;
    return xcb_get_file_descriptor(connection);
}

} // namespace

DisplayConnectionWatch::DisplayConnectionWatch(std::function<void()> onHangUp, QObject* parent)
    : DisplayConnectionWatch(applicationDisplaySocket(), std::move(onHangUp), parent)
{
}

DisplayConnectionWatch::DisplayConnectionWatch(int socket, std::function<void()> onHangUp, QObject* parent)
    : QObject(parent)
{
    assertMainThread();
    if (socket < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        return;
    watch(socket, std::move(onHangUp));
}

DisplayConnectionWatch::~DisplayConnectionWatch()
{
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int end : stopPipe_) {
        if (end >= 0)
            ::close(end);
    }
}

void DisplayConnectionWatch::watch(int socket, std::function<void()> onHangUp)
{
    // The destructor waits for the thread before the object goes: `this` outlives it.
    thread_ = std::thread([this, socket, stop = stopPipe_[0], onHangUp = std::move(onHangUp)] {
        // Only the hang-up is asked for: POLLHUP and POLLERR come whatever is asked, POLLIN never.
        pollfd watched[2] = {{socket, POLLRDHUP, 0}, {stop, POLLIN, 0}};
        for (;;) {
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Stopped, or the connection closed by its owner: nothing to tell.
            if (watched[1].revents != 0 || (watched[0].revents & POLLNVAL))
                return;
            if (watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR))
                break;
        }
        if (onHangUp)
            onHangUp();
        // Dropped with the watch, should it go before the main thread takes this.
        QMetaObject::invokeMethod(this, [this] { emit closed(); }, Qt::QueuedConnection);
    });
}

} // namespace quillfern
