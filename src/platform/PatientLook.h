#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/LookProgress.h"
#include "platform/MainLoop.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillfern {

// How long a look at a folder (its path, its mount, its stored reference) may go without any of
// its requests answering before the folder counts as away: a folder on a stopped network or FUSE
// server never answers, while a slow share answers each request, however long the whole look.
inline constexpr Duration kFolderLookPatience = std::chrono::seconds(3);
// How long the launch waits for the stored folder's look before the windows open with the folder
// counted as away: a healthy disk answers well within it, and the windows of a launch on a stopped
// server come up as soon as those of any other launch. The look goes on, and its answer is used.
inline constexpr Duration kLaunchLookPatience = std::chrono::milliseconds(250);

// Looks at something that may never answer, one look at a time, from the main thread:
// - the look runs on a worker; the main thread never waits for it;
// - an answer within the patience goes to `onAnswer`; when none has come by then and none of the
//   look's requests has answered for a whole patience (LookProgress), `onSilence` runs once, and
//   the answer, should it come later, still goes to `onAnswer`; an ask may bring a patience of
//   its own, counted from when its look starts;
// - asking while a look of the same round runs asks for one more look, run once its answer is
//   in: a server that never answers holds one worker, not one more at each ask;
// - `newRound` forgets the running look (what is looked at changed): its answer is dropped and
//   the next ask starts at once;
// - the owner's going drops every answer and silence.
// Main thread only, but for the look itself, which must capture values only.
template <class Answer>
class PatientLook {
public:
    using Look = std::function<Answer()>;
    using OnAnswer = std::function<void(Answer)>;
    using OnSilence = std::function<void()>;

    PatientLook(MainLoop& loop, BackgroundRunner& runner, QObject* owner, Duration patience = kFolderLookPatience)
        : loop_(&loop)
        , runner_(&runner)
        , owner_(owner)
        , patience_(patience)
    {
    }
    ~PatientLook() { patienceTimer_.cancel(); }
    PatientLook(const PatientLook&) = delete;
    PatientLook& operator=(const PatientLook&) = delete;

    // Starts the look, or, while one of this round runs, keeps this one to run after it (a later
    // ask replaces an earlier one that has not run).
    void ask(Look look, OnAnswer onAnswer, OnSilence onSilence = {}, std::optional<Duration> patience = {})
    {
        Request request{std::move(look), std::move(onAnswer), std::move(onSilence), patience.value_or(patience_)};
        if (inFlight_ && *inFlight_ == round_) {
            next_ = std::move(request);
            if (silent_)
                silence(*next_);
            return;
        }
        begin(std::move(request));
    }

    void newRound()
    {
        ++round_;
        next_.reset();
        silent_ = false;
        patienceTimer_.cancel();
    }

    // Looks that start from now on run on `runner` (the line of the volume now looked at): a look
    // still under way elsewhere keeps its worker, and holds no place in the new line.
    void lookOn(BackgroundRunner& runner) { runner_ = &runner; }

    // A look of this round is under way.
    bool isLooking() const { return inFlight_ && *inFlight_ == round_; }
    // The look under way has outlasted the patience.
    bool isSilent() const { return isLooking() && silent_; }

private:
    struct Request {
        Look look;
        OnAnswer onAnswer;
        OnSilence onSilence;
        Duration patience;
        std::shared_ptr<bool> silenced = std::make_shared<bool>(false);
        // The look's requests answered so far, counted on the worker.
        std::shared_ptr<LookProgress::Counter> progress = std::make_shared<LookProgress::Counter>(0);
    };

    // Each request's silence is told once, whether it came while it waited or while it ran.
    static void silence(const Request& request)
    {
        if (*request.silenced || !request.onSilence)
            return;
        *request.silenced = true;
        const OnSilence onSilence = request.onSilence;
        onSilence();
    }

    void begin(Request request)
    {
        const std::uint64_t round = round_;
        inFlight_ = round;
        silent_ = false;
        // A copy the answer and the silence can reach after this object is gone: they check the
        // owner first, and the owner holds this object.
        PatientLook* self = this;
        const QPointer<QObject> owner(owner_);
        armPatience(round, request, 0);
        runner_->run(
            [look = std::move(request.look), progress = request.progress](std::stop_token) {
                const LookProgress::Scope counting(progress.get());
                return look();
            },
            owner_, [self, owner, round, onAnswer = std::move(request.onAnswer)](Answer answer) {
                if (!owner)
                    return;
                self->finish(round, std::move(answer), onAnswer);
            });
    }

    void armPatience(std::uint64_t round, const Request& request, std::uint64_t seen)
    {
        PatientLook* self = this;
        const QPointer<QObject> owner(owner_);
        patienceTimer_.cancel();
        patienceTimer_ = loop_->after(request.patience, [self, owner, round, seen, running = request] {
            if (!owner || self->inFlight_ != round || self->round_ != round)
                return;
            // A look whose requests still answer is slow, not silent: it has the patience again.
            const std::uint64_t answered = running.progress->load(std::memory_order_relaxed);
            if (answered != seen) {
                self->armPatience(round, running, answered);
                return;
            }
            self->silent_ = true;
            silence(running);
            if (owner && self->next_ && self->round_ == round)
                silence(*self->next_);
        });
    }

    void finish(std::uint64_t round, Answer answer, const OnAnswer& onAnswer)
    {
        if (inFlight_ != round)
            return; // a look of an earlier round, whose successor is already under way
        inFlight_.reset();
        std::optional<Request> next = std::move(next_);
        next_.reset();
        if (round != round_) {
            // Forgotten by a new round: a look asked for meanwhile starts now.
            if (next)
                begin(std::move(*next));
            return;
        }
        patienceTimer_.cancel();
        silent_ = false;
        const QPointer<QObject> owner(owner_);
        if (onAnswer)
            onAnswer(std::move(answer));
        if (owner && next && !isLooking())
            begin(std::move(*next));
    }

    MainLoop* loop_;
    BackgroundRunner* runner_;
    QObject* owner_;
    Duration patience_;
    std::uint64_t round_ = 0;
    std::optional<std::uint64_t> inFlight_;
    bool silent_ = false;
    std::optional<Request> next_;
    TimerHandle patienceTimer_;
};

} // namespace quillfern
