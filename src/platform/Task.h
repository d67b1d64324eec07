#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/MainLoop.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

// Coroutine tasks on the main loop.
//
//   static Task<void> refresh(QPointer<Owner> owner, BackgroundRunner* runner, QString path)
//   {
//       const bool slept = co_await sleepFor(std::chrono::milliseconds(50));
//       if (!slept || !owner)
//           co_return;
//       auto measure = [path](std::stop_token) { return QFileInfo(path).size(); };
//       const qint64 size = co_await inBackground(*runner, measure);
//       if (!owner)
//           co_return;
//       owner->apply(size);
//   }
//   TaskHandle handle = spawn(loop, refresh(QPointer<Owner>(this), &runner, path));
//
// A spawned task starts on a later turn of the loop and runs on the main thread only. Every
// resumption after a suspension is posted through the loop exactly once; cancellation (from any
// thread) only posts, so the task never runs on the cancelling thread. A task cancelled before
// its first step never runs. Coroutines are free or static functions taking their owner as a
// QPointer plus values, and check the pointer after every co_await.
//
// Frames are owned by whatever will resume them (a timer, a posted call, a background
// completion, a gate's queue). When that goes away unresumed, as when the loop shuts down, the
// task's frames are destroyed and the task counts as finished and cancelled. So the loop, and a
// gate a task waits at, must only go away on the main thread.
//
// An exception that escapes a child task is rethrown where the child is awaited; one that escapes
// a spawned task ends the program, as an exception escaping a thread does.
//
// With g++ 12, never co_await inside a || or && condition: the task may end at once, as if
// cancelled. Await into a named value first, as above. Nor write a lambda that captures anything
// non-trivial (a QString, a shared_ptr, a QImage...) inside a co_await expression: that compiler
// destroys such a temporary twice. Name it first:
// `auto job = [path](std::stop_token) {...}; co_await inBackground(runner, job);`.

namespace quillfern {

template <class T = void>
class Task;
class TaskHandle;

namespace detail {

// What a task shares with the handles that watch it; any thread.
struct TaskShared {
    std::stop_source stop;
    std::atomic<bool> finished{false};
};

// Owns the root frame of one spawned task, and through it every child frame being awaited.
struct TaskFrame {
    TaskFrame(MainLoop& owningLoop, std::coroutine_handle<> rootHandle, std::shared_ptr<TaskShared> sharedState)
        : loop(owningLoop)
        , root(rootHandle)
        , shared(std::move(sharedState))
    {
    }
    TaskFrame(const TaskFrame&) = delete;
    TaskFrame& operator=(const TaskFrame&) = delete;
    ~TaskFrame()
    {
        const bool completed = shared->finished.load();
        root.destroy();
        // A task dropped while suspended ends as cancelled.
        if (!completed)
            shared->stop.request_stop();
        shared->finished.store(true);
    }

    MainLoop& loop;
    std::coroutine_handle<> root;
    std::shared_ptr<TaskShared> shared;
    std::weak_ptr<TaskFrame> self;
};

// One suspension of a task: resumed at most once, on the main thread. Holding it keeps the task's
// frames alive; the last holder dropping it unresumed destroys them.
class Suspension {
public:
    Suspension(std::shared_ptr<TaskFrame> frame, std::coroutine_handle<> handle)
        : frame_(std::move(frame))
        , handle_(handle)
    {
    }

    static std::shared_ptr<Suspension> of(TaskFrame& frame, std::coroutine_handle<> handle)
    {
        return std::make_shared<Suspension>(frame.self.lock(), handle);
    }

    bool isDone() const { return done_; }
    MainLoop& loop() const { return frame_->loop; }

    // Main thread. Runs `deliver` (which stores the awaited value in the suspended frame) and
    // resumes the task, unless this suspension already ended. Returns whether it resumed.
    template <class Deliver>
    bool finish(Deliver&& deliver)
    {
        if (done_)
            return false;
        done_ = true;
        std::forward<Deliver>(deliver)();
        // A stale holder must not keep the frames alive, but they must outlive this resumption.
        auto keep = std::move(frame_);
        handle_.resume();
        return true;
    }
    bool finish()
    {
        return finish([] {});
    }

private:
    std::shared_ptr<TaskFrame> frame_;
    std::coroutine_handle<> handle_;
    bool done_ = false;
};

// Shared by the promise of every task type.
struct PromiseCore {
    TaskFrame* frame = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
};

template <class Promise>
TaskFrame& frameOf(std::coroutine_handle<Promise> handle)
{
    TaskFrame* frame = handle.promise().core.frame;
    if (!frame)
        std::terminate(); // awaited outside a spawned task
    return *frame;
}

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
    {
        PromiseCore& core = handle.promise().core;
        if (core.continuation)
            return core.continuation;
        if (core.exception)
            std::terminate();
        if (core.frame)
            core.frame->shared->finished.store(true);
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskPromise {
    PromiseCore core;
    std::optional<T> value;

    Task<T> get_return_object();
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_value(T result) { value.emplace(std::move(result)); }
    void unhandled_exception() { core.exception = std::current_exception(); }

    T takeResult()
    {
        if (core.exception)
            std::rethrow_exception(core.exception);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> {
    PromiseCore core;

    Task<void> get_return_object();
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() { core.exception = std::current_exception(); }

    void takeResult()
    {
        if (core.exception)
            std::rethrow_exception(core.exception);
    }
};

TaskHandle spawnFrame(MainLoop& loop, std::coroutine_handle<TaskPromise<void>> root);

} // namespace detail

// A lazily started coroutine returning T. Spawn a Task<void> with spawn(); inside a task,
// `co_await child` starts a child task in the same turn, shares the cancellation of its parent,
// and gives its result (or rethrows its exception).
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle)
        : handle_(handle)
    {
    }
    Task(Task&& other) noexcept
        : handle_(std::exchange(other.handle_, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task()
    {
        if (handle_)
            handle_.destroy();
    }

    bool isValid() const { return static_cast<bool>(handle_); }

    // Gives up ownership of the frame (spawn() takes it).
    Handle release() { return std::exchange(handle_, {}); }

    class Awaiter {
    public:
        explicit Awaiter(Handle handle)
            : handle_(handle)
        {
        }
        bool await_ready() const noexcept { return handle_.done(); }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept
        {
            detail::PromiseCore& core = handle_.promise().core;
            core.frame = &detail::frameOf(parent);
            core.continuation = parent;
            return handle_;
        }
        T await_resume() { return handle_.promise().takeResult(); }

    private:
        Handle handle_;
    };

    Awaiter operator co_await() & noexcept { return Awaiter(checked()); }
    Awaiter operator co_await() && noexcept { return Awaiter(checked()); }

private:
    Handle checked() const noexcept
    {
        if (!handle_)
            std::terminate(); // awaiting an empty task
        return handle_;
    }

    Handle handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object()
{
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object()
{
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
} // namespace detail

// Watches one spawned task. Copies share it; a default handle watches nothing.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskShared> shared)
        : shared_(std::move(shared))
    {
    }

    // Any thread, any number of times, also before the first step or after the end: only the
    // first request counts. The task ends at its current or next suspension, resumed on the
    // main thread on a later turn.
    void cancel() const
    {
        if (shared_)
            shared_->stop.request_stop();
    }
    // True once the task has run to its end or its frames were dropped; also for a default handle.
    bool isFinished() const { return !shared_ || shared_->finished.load(); }
    bool isCancelled() const { return shared_ && shared_->stop.stop_requested(); }
    bool isValid() const { return static_cast<bool>(shared_); }
    std::stop_token stopToken() const { return shared_ ? shared_->stop.get_token() : std::stop_token(); }

private:
    std::shared_ptr<detail::TaskShared> shared_;
};

// Starts `task` on a later turn of `loop`. Any thread.
inline TaskHandle spawn(MainLoop& loop, Task<void> task)
{
    return detail::spawnFrame(loop, task.release());
}

namespace detail {
inline TaskHandle spawnFrame(MainLoop& loop, std::coroutine_handle<TaskPromise<void>> root)
{
    auto shared = std::make_shared<TaskShared>();
    if (!root) {
        shared->finished.store(true);
        return TaskHandle(shared);
    }
    auto frame = std::make_shared<TaskFrame>(loop, root, shared);
    frame->self = frame;
    root.promise().core.frame = frame.get();
    loop.post([frame]() {
        // A task cancelled before its first step never runs; dropping the last holder ends it.
        if (frame->shared->stop.stop_requested())
            return;
        frame->root.resume();
    });
    return TaskHandle(std::move(shared));
}

// Registers a stop callback that posts `onMain` to the task's loop; it never runs task code on
// the cancelling thread.
class PostOnStop {
public:
    PostOnStop(TaskFrame& frame, std::function<void()> onMain)
        : callback_(frame.shared->stop.get_token(), Poster{&frame.loop, std::move(onMain)})
    {
    }

private:
    struct Poster {
        MainLoop* loop;
        std::function<void()> onMain;
        void operator()() { loop->post(onMain); }
    };
    std::stop_callback<Poster> callback_;
};

// The co_await side of an awaitable that suspends its task through Derived::suspend(frame, handle)
// and resumes it with a yes or no.
template <class Derived>
class FrameAwaitable {
public:
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        return static_cast<Derived*>(this)->suspend(frameOf(handle), handle);
    }
    bool await_resume() const noexcept { return result_; }

protected:
    bool result_ = false;
};
} // namespace detail

// co_await sleepFor(d): waits `d` on the loop's monotonic timers (precise, clamped to
// [0, INT_MAX ms]). True when the time passed; false when the task was or gets cancelled, and
// then the timer is cancelled before the task resumes.
class SleepAwaitable : public detail::FrameAwaitable<SleepAwaitable> {
public:
    explicit SleepAwaitable(Duration delay)
        : delay_(delay)
    {
    }

private:
    friend class detail::FrameAwaitable<SleepAwaitable>;
    bool suspend(detail::TaskFrame& frame, std::coroutine_handle<> handle)
    {
        if (frame.shared->stop.stop_requested()) {
            result_ = false;
            return false;
        }
        auto suspension = detail::Suspension::of(frame, handle);
        timer_ = frame.loop.after(delay_, [suspension, this] { suspension->finish([this] { result_ = true; }); });
        std::weak_ptr<detail::Suspension> weak = suspension;
        stopped_.emplace(frame, [weak, this] {
            if (auto held = weak.lock())
                held->finish([this] {
                    result_ = false;
                    timer_.cancel();
                });
        });
        return true;
    }

    Duration delay_;
    TimerHandle timer_;
    std::optional<detail::PostOnStop> stopped_;
};

inline SleepAwaitable sleepFor(Duration delay)
{
    return SleepAwaitable(delay);
}

// co_await nextTurn(): goes on in a later turn of the loop, after what waits there now. True, or
// false when the task was cancelled meanwhile.
class TurnAwaitable : public detail::FrameAwaitable<TurnAwaitable> {
private:
    friend class detail::FrameAwaitable<TurnAwaitable>;
    bool suspend(detail::TaskFrame& frame, std::coroutine_handle<> handle)
    {
        if (frame.shared->stop.stop_requested())
            return false;
        auto suspension = detail::Suspension::of(frame, handle);
        frame.loop.post([suspension, shared = frame.shared, this] {
            suspension->finish([&] { result_ = !shared->stop.stop_requested(); });
        });
        return true;
    }
};

inline TurnAwaitable nextTurn()
{
    return TurnAwaitable();
}

// co_await inBackground(runner, job): runs job(std::stop_token) on a worker with the task's token
// and resumes with its result (or rethrows its exception) on the main thread. The job must
// capture values only. The task resumes when the job returns, also when cancelled meanwhile.
template <class Job>
class BackgroundAwaitable {
public:
    using Result = std::invoke_result_t<Job&, std::stop_token>;

    BackgroundAwaitable(BackgroundRunner& runner, Job job)
        : runner_(runner)
        , job_(std::move(job))
    {
    }
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle)
    {
        detail::TaskFrame& frame = detail::frameOf(handle);
        auto suspension = detail::Suspension::of(frame, handle);
        // Written on the worker, read on the main thread after the runner's hand-off.
        box_ = std::make_shared<Box>();
        runner_.submit(
            [job = std::move(job_), box = box_, suspension = std::move(suspension)](std::stop_token token) mutable
            -> BackgroundRunner::Completion {
                try {
                    if constexpr (std::is_void_v<Result>)
                        job(token);
                    else
                        box->value.emplace(job(token));
                } catch (...) {
                    box->error = std::current_exception();
                }
                // The runner delivers on the main thread; the resumption itself still goes
                // through the task's loop, like every other.
                return [suspension = std::move(suspension)]() {
                    suspension->loop().post([suspension] { suspension->finish(); });
                };
            },
            frame.shared->stop.get_token());
    }
    Result await_resume()
    {
        if (box_->error)
            std::rethrow_exception(box_->error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*box_->value);
    }

private:
    struct Empty {};
    struct Box {
        std::optional<std::conditional_t<std::is_void_v<Result>, Empty, Result>> value;
        std::exception_ptr error;
    };

    BackgroundRunner& runner_;
    Job job_;
    std::shared_ptr<Box> box_;
};

template <class Job>
BackgroundAwaitable<std::decay_t<Job>> inBackground(BackgroundRunner& runner, Job&& job)
{
    return BackgroundAwaitable<std::decay_t<Job>>(runner, std::forward<Job>(job));
}

// co_await whenCalledBack<T>(start): calls start(deliver) on the main thread and resumes with
// the value the operation passes to deliver, once, on the main thread (also when it calls deliver
// at once, inside start). The resumption is posted, so it never runs inside the operation's own
// call. Cancelling the task does not end the wait: the operation must report then too (with a
// value that says so), as a callback-based operation taking the task's stop token does.
template <class T>
class CallbackAwaitable {
public:
    using Start = std::function<void(std::function<void(T)>)>;

    explicit CallbackAwaitable(Start start)
        : start_(std::move(start))
    {
    }
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle)
    {
        auto suspension = detail::Suspension::of(detail::frameOf(handle), handle);
        box_ = std::make_shared<std::optional<T>>();
        start_([suspension, box = box_](T value) {
            suspension->loop().post([suspension, box, value = std::move(value)]() mutable {
                suspension->finish([&] { box->emplace(std::move(value)); });
            });
        });
    }
    T await_resume() { return std::move(**box_); }

private:
    Start start_;
    std::shared_ptr<std::optional<T>> box_;
};

template <class T>
CallbackAwaitable<T> whenCalledBack(typename CallbackAwaitable<T>::Start start)
{
    return CallbackAwaitable<T>(std::move(start));
}

// co_await currentStopToken(): the running task's stop token, without suspending.
class CurrentStopTokenAwaitable {
public:
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) noexcept
    {
        token_ = detail::frameOf(handle).shared->stop.get_token();
        return false;
    }
    std::stop_token await_resume() const noexcept { return token_; }

private:
    std::stop_token token_;
};

inline CurrentStopTokenAwaitable currentStopToken()
{
    return {};
}

} // namespace quillfern
