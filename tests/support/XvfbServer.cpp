#include "support/XvfbServer.h"

#include "support/LastGuard.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace quillfern {
namespace {

// Ends a child of ours: SIGTERM, then SIGKILL if it has not exited within the last guard (an
// openbox stuck in a grab ignores SIGTERM, and a test run must not hang on it). Reaps it either way.
void endChild(pid_t pid)
{
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    kill(pid, SIGTERM);
    if (exitFd >= 0) {
        pollfd exited{exitFd, POLLIN, 0};
        int ready = 0;
        while ((ready = poll(&exited, 1, testing::kLastGuardMs)) < 0 && errno == EINTR) {
        }
        if (ready == 0)
            kill(pid, SIGKILL);
        close(exitFd);
    }
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

constexpr int kDisplayFd = 9; // the descriptor number the server writes its display number to

// Waits until the manager writes to `ready` (it runs our start-up command once it has taken the
// screen, managed the windows already there and started handing out focus), or until it exits
// (then `exited` is set: the process is reaped). Its check window appears on the root before all
// that: a window mapped between the two is managed but never focused.
bool waitForWindowManager(int ready, pid_t manager, int timeoutMs, bool& exited)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (waitpid(manager, nullptr, WNOHANG) == manager) {
            exited = true;
            return false;
        }
        pollfd readable{ready, POLLIN, 0};
        // Short slices, so that a manager that exits without ever running the command is noticed.
        if (poll(&readable, 1, std::min<int>(200, int(deadline.remainingTime()))) <= 0)
            continue;
        char buffer[16];
        const ssize_t count = read(ready, buffer, sizeof buffer);
        if (count > 0)
            return true;
        if (count == 0)
            return false; // the command wrote nothing and is gone
    }
    return false;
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

    // The manager runs a start-up command of ours once it is ready; it writes into a pipe in the
    // manager's folder. Opened for reading without waiting for a writer; a read end with no writer
    // yet reports nothing to poll.
    const std::string ready = windowManagerHome_->filePath(QStringLiteral("ready")).toStdString();
    if (ready.find('\'') != std::string::npos || mkfifo(ready.c_str(), 0600) != 0) {
        failure_ = QStringLiteral("no pipe for the window manager's start-up");
        stop();
        return;
    }
    const int readyFd = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (readyFd < 0) {
        failure_ = QStringLiteral("no pipe for the window manager's start-up");
        stop();
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "openbox";
    std::string noSession = "--sm-disable";
    std::string startup = "--startup";
    // openbox splits the command as a shell would; the pipe's path is a word of its own.
    std::string signalReady = "sh -c 'echo ready > \"$0\"' '" + ready + "'";
    char* argv[] = {program.data(), noSession.data(), startup.data(), signalReady.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "openbox", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(readyFd);
        failure_ = QStringLiteral("openbox could not be started: %1").arg(QString::fromLocal8Bit(strerror(spawned)));
        stop();
        return;
    }
    windowManagerPid_ = pid;
    bool exited = false;
    const bool started = waitForWindowManager(readyFd, pid, testing::kLastGuardMs, exited);
    close(readyFd);
    if (!started) {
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
        endChild(windowManagerPid_);
        windowManagerPid_ = -1;
    }
    windowManagerHome_.reset();
    if (pid_ <= 0)
        return;
    endChild(pid_);
    pid_ = -1;
    display_.clear();
}

} // namespace quillfern
