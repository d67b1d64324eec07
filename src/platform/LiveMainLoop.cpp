#include "platform/LiveMainLoop.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <climits>

namespace quillfern {

namespace {
LiveMainLoop* sharedLoop = nullptr;

void destroySharedLoop()
{
    delete sharedLoop;
    sharedLoop = nullptr;
}
} // namespace

LiveMainLoop::LiveMainLoop(SteadyNow now)
    : now_(now)
    , queue_(std::make_shared<Queue>())
    , context_(new QObject)
    , waker_(std::make_unique<MainThreadWaker>([this] { drain(); }))
{
    assertMainThread();
}

LiveMainLoop::~LiveMainLoop()
{
    assertMainThread();
    {
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
    }
    // Deleting the context drops its timers; what they hold (suspended tasks among them) goes
    // with them. Work they post meanwhile is dropped.
    waker_.reset();
    delete context_;
    for (;;) {
        std::deque<std::function<void()>> left;
        {
            std::lock_guard lock(queue_->mutex);
            left.swap(queue_->pending);
        }
        if (left.empty())
            break;
    }
}

LiveMainLoop& LiveMainLoop::shared()
{
    assertMainThread();
    if (!sharedLoop) {
        sharedLoop = new LiveMainLoop;
        qAddPostRoutine(destroySharedLoop);
    }
    return *sharedLoop;
}

void LiveMainLoop::post(std::function<void()> fn)
{
    std::lock_guard lock(queue_->mutex);
    if (queue_->closed)
        return;
    queue_->pending.push_back(std::move(fn));
    if (!queue_->wakePosted) {
        queue_->wakePosted = true;
        // Under the lock, so the waker cannot go away meanwhile.
        waker_->wake();
    }
}

void LiveMainLoop::drain()
{
    // A turn runs what was posted before it; work posted meanwhile waits for the next wake.
    // The queue is held here: the work may end the loop.
    const std::shared_ptr<Queue> queue = queue_;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue->mutex);
        batch.swap(queue->pending);
        queue->wakePosted = false;
    }
    runTurn(batch, now_);
    if (batch.empty())
        return;
    std::lock_guard lock(queue->mutex);
    if (queue->closed)
        return;
    putBackLeft(queue->pending, batch);
    if (!queue->wakePosted) {
        queue->wakePosted = true;
        waker_->wake();
    }
}

int LiveMainLoop::timerMilliseconds(Duration delay)
{
    if (delay <= Duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

TimerHandle LiveMainLoop::after(Duration delay, std::function<void()> fn)
{
    assertMainThread();
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->closed)
            return {};
    }
    auto* timer = new QTimer(context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)]() mutable {
        auto run = std::move(fn);
        fn = nullptr;
        timer->deleteLater();
        if (run)
            run();
    });
    timer->start(timerMilliseconds(delay));
    QPointer<QTimer> weak(timer);
    return TimerHandle([weak] {
        if (weak) {
            weak->stop();
            weak->disconnect();
            weak->deleteLater();
        }
    });
}

} // namespace quillfern
