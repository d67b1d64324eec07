#include "platform/MainThreadWaker.h"

#include "platform/MainThread.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillfern {

MainThreadWaker::MainThreadWaker(std::function<void()> onWake)
    : onWake_(std::move(onWake))
    , fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , context_(new QObject)
{
    assertMainThread();
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, context_);
        QObject::connect(notifier_, &QSocketNotifier::activated, context_, [this] { woken(); });
    }
}

MainThreadWaker::~MainThreadWaker()
{
    assertMainThread();
    delete context_;
    if (fd_ >= 0)
        ::close(fd_);
}

void MainThreadWaker::wake()
{
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // Only fails when the counter is full, and then a wake is pending anyway.
        [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
        return;
    }
    // Without an eventfd (descriptors exhausted) a queued call does the same, carrying nothing.
    QMetaObject::invokeMethod(context_, [this] { woken(); }, Qt::QueuedConnection);
}

void MainThreadWaker::woken()
{
    if (fd_ >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(fd_, &count, sizeof count);
    }
    onWake_();
}

} // namespace quillfern
