#pragma once

#include "platform/BackgroundRunner.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace quillfern {

// Looks at files that may never answer (a record's file on a stopped network or FUSE server), one
// at a time, in the order asked, on a background runner:
// - the main thread never waits: each answer comes back to it later, in the order asked;
// - a look stuck in the kernel holds one worker, never more: the looks asked after it wait for it
//   rather than take the other workers one by one;
// - an answer whose owner has gone is dropped; so are the looks waiting when this object goes.
// Main thread only, but for the looks themselves, which must capture values only.
class LooksInTurn {
public:
    explicit LooksInTurn(BackgroundRunner& runner)
        : core_(std::make_shared<Core>(runner))
    {
    }
    LooksInTurn(const LooksInTurn&) = delete;
    LooksInTurn& operator=(const LooksInTurn&) = delete;

    template <class Answer>
    void ask(std::function<Answer()> look, QObject* owner, std::function<void(Answer)> onAnswer)
    {
        const QPointer<QObject> weakOwner(owner);
        core_->waiting.push_back([look = std::move(look), weakOwner, onAnswer = std::move(onAnswer)]() mutable
                                 -> BackgroundRunner::Completion {
            auto answer = std::make_shared<Answer>(look());
            return [weakOwner, onAnswer = std::move(onAnswer), answer] {
                if (weakOwner)
                    onAnswer(std::move(*answer));
            };
        });
        Core::startNext(core_);
    }

    // A look runs, or waits for one that runs.
    bool isBusy() const { return core_->running || !core_->waiting.empty(); }

private:
    using Look = std::function<BackgroundRunner::Completion()>;
    struct Core {
        explicit Core(BackgroundRunner& on)
            : runner(&on)
        {
        }
        static void startNext(const std::shared_ptr<Core>& core)
        {
            if (core->running || core->waiting.empty())
                return;
            core->running = true;
            Look look = std::move(core->waiting.front());
            core->waiting.pop_front();
            const std::weak_ptr<Core> weak(core);
            core->runner->submit(
                [look = std::move(look), weak](std::stop_token) mutable -> BackgroundRunner::Completion {
                    BackgroundRunner::Completion answered = look();
                    return [answered = std::move(answered), weak] {
                        // The next look starts once this answer is in, whatever the answer does.
                        if (answered)
                            answered();
                        if (const std::shared_ptr<Core> alive = weak.lock()) {
                            alive->running = false;
                            startNext(alive);
                        }
                    };
                },
                {});
        }
        BackgroundRunner* runner;
        std::deque<Look> waiting;
        bool running = false;
    };
    std::shared_ptr<Core> core_;
};

} // namespace quillfern
