#pragma once

// For tests of readers that must never wait on what is put under a file's name.

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {

// A named pipe that no one writes: opening it for reading the usual way waits for ever.
inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Ends the test process (SIGALRM) when the code under it is still running after `seconds`: a
// reader stuck on a FIFO would otherwise hold the test until the runner's own time-out. Nothing
// waits on this clock while the code returns in time.
class BlockingGuard {
public:
    explicit BlockingGuard(unsigned seconds = 120) { ::alarm(seconds); }
    ~BlockingGuard() { ::alarm(0); }
    BlockingGuard(const BlockingGuard&) = delete;
    BlockingGuard& operator=(const BlockingGuard&) = delete;
};

} // namespace quillfern
