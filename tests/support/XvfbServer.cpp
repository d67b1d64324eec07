#include "support/XvfbServer.h"

#include "platform/XcbReply.h"
#include "support/LastGuard.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quillfern {
namespace {

constexpr int kDisplayFd = 9; // the descriptor number the server writes its display number to

std::optional<xcb_window_t> windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A window manager is ready once it names its check window on the root and that window names
// itself. Waits for property changes on the root until then, or until the manager exits (then
// `exited` is set: the process is reaped).
bool waitForWindowManager(const QByteArray& display, pid_t manager, int timeoutMs, bool& exited)
{
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, sizeof name - 1, name), nullptr));
    const QDeadlineTimer deadline(timeoutMs);
    bool ready = false;
    while (atom && !ready && !deadline.hasExpired()) {
        const std::optional<xcb_window_t> check = windowProperty(connection, root, atom->atom);
        ready = check && windowProperty(connection, *check, atom->atom) == check;
        if (ready)
            break;
        if (waitpid(manager, nullptr, WNOHANG) == manager) {
            exited = true;
            break;
        }
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        // Short slices, so that a manager that exits without touching the root is noticed.
        poll(&readable, 1, std::min<int>(200, int(deadline.remainingTime())));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }
    xcb_disconnect(connection);
    return ready;
}

} // namespace

XvfbServer::XvfbServer(const Options& options)
{
    const QByteArray live = options.allowLiveDisplay ? qgetenv("QUILLFERN_LIVE_DISPLAY") : QByteArray();
    if (!live.isEmpty()) {
        display_ = live;
        return;
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = QStringLiteral("pipe failed");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(kDisplayFd);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd};
    if (!options.screen.isEmpty())
        arguments.insert(arguments.end(), {"-screen", "0", options.screen.toStdString()});
    arguments.insert(arguments.end(), {"-nolisten", "tcp"});
    if (options.noReset)
        arguments.push_back("-noreset");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        failure_ = QStringLiteral("Xvfb could not be started: %1").arg(QString::fromLocal8Bit(strerror(spawned)));
        return;
    }
    pid_ = pid;

    // The server writes its display number and a newline once it accepts connections.
    QByteArray number;
    while (!number.endsWith('\n')) {
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = poll(&readable, 1, testing::kLastGuardMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[32];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        number.append(buffer, count);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        failure_ = QStringLiteral("Xvfb did not report a display");
        stop();
        return;
    }
    display_ = ":" + number.trimmed();
    if (options.windowManager)
        startWindowManager();
}

void XvfbServer::startWindowManager()
{
    windowManagerHome_ = std::make_unique<QTemporaryDir>();
    if (!windowManagerHome_->isValid()) {
        failure_ = QStringLiteral("no folder for the window manager");
        stop();
        return;
    }
    // The manager's settings, caches and session files stay out of the real home folder.
    const QByteArray home = windowManagerHome_->path().toLocal8Bit();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_CACHE_HOME"
            && name != "XDG_DATA_HOME" && name != "SESSION_MANAGER")
            environment.push_back(variable);
    }
    environment.push_back("DISPLAY=" + display_.toStdString());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.push_back(std::string(name) + "=" + home.toStdString());
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "openbox";
    std::string noSession = "--sm-disable";
    char* argv[] = {program.data(), noSession.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "openbox", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure_ = QStringLiteral("openbox could not be started: %1").arg(QString::fromLocal8Bit(strerror(spawned)));
        stop();
        return;
    }
    windowManagerPid_ = pid;
    bool exited = false;
    if (!waitForWindowManager(display_, pid, testing::kLastGuardMs, exited)) {
        if (exited)
            windowManagerPid_ = -1;
        failure_ = QStringLiteral("openbox did not start managing windows");
        stop();
    }
}

XvfbServer::~XvfbServer()
{
    stop();
}

void XvfbServer::stop()
{
    if (windowManagerPid_ > 0) {
        kill(windowManagerPid_, SIGTERM);
        while (waitpid(windowManagerPid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        windowManagerPid_ = -1;
    }
    windowManagerHome_.reset();
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    display_.clear();
}

} // namespace quillfern
