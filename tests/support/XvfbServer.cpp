#include "support/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace quillfern {
namespace {

constexpr int kDisplayFd = 9; // the descriptor number the server writes its display number to
constexpr int kStartTimeoutMs = 30000;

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
        const int ready = poll(&readable, 1, kStartTimeoutMs);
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
}

XvfbServer::~XvfbServer()
{
    stop();
}

void XvfbServer::stop()
{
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
