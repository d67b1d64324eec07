#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <type_traits>

namespace quillfern {

// Runs work off the main thread on value snapshots and hands the result back to the main thread.
class BackgroundRunner {
public:
    // The work runs on a worker with the token; the closure it returns runs on the main thread.
    using Completion = std::function<void()>;
    using Work = std::function<Completion(std::stop_token)>;

    virtual ~BackgroundRunner() = default;
    virtual void submit(Work work, std::stop_token token) = 0;

    // Where work that reads the file or folder at `path` goes: a runner that keeps lines gives the
    // line of the path's volume, which runs at most a few of its jobs at once, so that a volume
    // whose server stopped answering holds that many workers and the rest wait in its line. A
    // runner without lines (a test's) is its own line. Main thread.
    virtual BackgroundRunner& forVolumeOf(const QString& path)
    {
        (void)path;
        return *this;
    }

    // Runs job(token) on a worker, then onMain(result) on the main thread. With an owner, the
    // result is dropped when the owner is gone by then. The job must capture values only.
    template <class Job, class OnMain>
    void run(Job job, QObject* owner, OnMain onMain, std::stop_token token = {})
    {
        using Result = std::invoke_result_t<Job&, std::stop_token>;
        const bool hasOwner = owner != nullptr;
        QPointer<QObject> weakOwner(owner);
        submit(
            [job = std::move(job), onMain = std::move(onMain), weakOwner, hasOwner](std::stop_token st) mutable -> Completion {
                if constexpr (std::is_void_v<Result>) {
                    job(st);
                    return [onMain = std::move(onMain), weakOwner, hasOwner]() mutable {
                        if (!hasOwner || weakOwner)
                            onMain();
                    };
                } else {
                    auto result = std::make_shared<Result>(job(st));
                    return [onMain = std::move(onMain), weakOwner, hasOwner, result]() mutable {
                        if (!hasOwner || weakOwner)
                            onMain(std::move(*result));
                    };
                }
            },
            std::move(token));
    }
};

// Gives a large value back on a worker: freeing tens of thousands of allocations, or a few hundred
// megabytes, would cost the window's thread frames. The value must be the caller's alone, or
// share its data only through thread-safe counts (shared pointers, Qt's implicitly shared types).
template <class T>
void freeOnWorker(BackgroundRunner& runner, T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    auto held = std::make_shared<T>(std::move(value));
    runner.submit(
        [held = std::move(held)](std::stop_token) -> BackgroundRunner::Completion {
            // Freed here even when the runner keeps its copy of this closure for a while.
            [[maybe_unused]] const T freed = std::move(*held);
            return {};
        },
        {});
}

} // namespace quillfern
