#pragma once

#include "platform/BackgroundRunner.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillfern {

// Puts the successive states of one file on disk off the main thread:
// - one write at a time, in the order asked for, on the background runner;
// - a request made while a write runs waits, and later requests join it: the state is taken only
//   when its write starts, so a burst of changes costs at most two writes and the latest state
//   always lands last;
// - each write's outcome comes back to the handler on the main thread, with the request number of
//   the state it wrote, so the handler can tell the latest state from an older one;
// - finish() is for the end of the process: when a newer state waits, it tells a write running on
//   a worker to stop (the newer state takes its place, so the process ends after one write, not
//   two), waits for it with a bound, and does the waiting one on the calling thread. The older
//   write ends before the newer starts, so it can never land last.
// Main thread, except the writes themselves.
class SerialWriter final {
public:
    // Runs off the main thread on values only: none when written, else why not, for a person.
    // `stop` is asked when a newer state is to be written in its place: a write that can, stops
    // early and leaves the file as it was (returning why, any reason); one that cannot, ignores it.
    using Write = std::function<std::optional<QString>(std::stop_token stop)>;
    // Runs on the main thread when a write starts: takes the state to write.
    using Snapshot = std::function<Write()>;
    struct Outcome {
        // The number of the last request the written state answers.
        std::uint64_t request = 0;
        std::optional<QString> failure;
        // Stopped for a newer state before it replaced the file: the file is as it was, and the
        // newer state's write follows. Not a failure.
        bool abandoned = false;
    };
    using OutcomeHandler = std::function<void(const Outcome&)>;

    enum class Finish { idle, written, failed, timedOut };

    SerialWriter(BackgroundRunner& runner, Snapshot snapshot, OutcomeHandler onOutcome);
    ~SerialWriter();
    SerialWriter(const SerialWriter&) = delete;
    SerialWriter& operator=(const SerialWriter&) = delete;

    // Asks for the current state to be written; returns the request's number (from 1).
    std::uint64_t request();
    // A write runs, or a request waits for one.
    bool isBusy() const;
    std::uint64_t lastRequest() const;

    // Writes what is asked for before returning: when a request waits, a write already running on
    // a worker is told to stop; waits at most `bound` for it to end, then does the waiting
    // request's write here. Every outcome reaches the handler
    // before it returns; `failure` is the last failure's reason.
    Finish finish(std::chrono::milliseconds bound, std::optional<QString>* failure = nullptr);
    // The same, with every write on a thread other than the calling one, so that the bound holds
    // for the write that had not started too: one not yet taken by a worker starts on a thread of
    // its own at once. A write still running at the bound goes on there, and reports as usual if
    // the program lives on.
    Finish finishWithin(std::chrono::milliseconds bound, std::optional<QString>* failure = nullptr);
    // For a quit that needs the room a write under way holds: tells the write to stop (one not yet
    // begun never begins) and waits at most `bound` for it to end; true when no write runs any
    // more. A waiting request stays waiting: it starts once the stopped write's outcome has come
    // back on the main thread, if the program goes on.
    bool stopUnderWay(std::chrono::milliseconds bound);
    // While finish() waits for a worker (for tests that release a worker's write at that moment).
    bool isWaitingForWorker() const { return waitingForWorker_.load(); }

private:
    struct Job;
    struct Core;

    // Waits until `job`, run by a worker, has finished, or `deadline` has passed (false).
    bool waitForWorker(Job& job, std::chrono::steady_clock::time_point deadline);

    std::shared_ptr<Core> core_;
    std::atomic<bool> waitingForWorker_{false};
};

} // namespace quillfern
