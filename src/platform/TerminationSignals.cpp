/*
 * Turns termination signals into a Qt signal. installHandlers() makes a process-wide non-blocking
 * pipe, and its handler writes each signal's number into the pipe as one byte. A
 * TerminationSignals object watches the read end and emits received() once for each byte. Without
 * the pipe, the constructor watches nothing.
 */
#include "platform/TerminationSignals.h"

#include "platform/MainThread.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace quillfern {

namespace {

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

// Both ends of the pipe; -1 until installHandlers() made it.
int pipeEnds[2] = {-1, -1};

extern "C" void writeSignalNumber(int signalNumber)
{
    // Only async-signal-safe calls here. A full pipe already holds a signal that will be handled.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool TerminationSignals::installHandlers()
{
    // A second call reuses the existing pipe and only installs the handlers again; a failed pipe2
    // leaves both ends at -1.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    bool installed = true;
    for (int signalNumber : handledSignals)
        installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
    return installed;
}

void TerminationSignals::restoreDefaultHandlers()
{
    for (int signalNumber : handledSignals)
        ::signal(signalNumber, SIG_DFL);
}

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    assertMainThread();
    if (pipeEnds[0] < 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::drain()
{
    unsigned char numbers[16];
    ssize_t count;
    // The read end is non-blocking, so the loop ends once the pipe is empty instead of waiting.
    while ((count = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}

} // namespace quillfern
