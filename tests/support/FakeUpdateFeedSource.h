#pragma once

#include "platform/UpdateFeedSource.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillfern {

// A feed that answers at once with `answerAtOnce`, or keeps the request until answer().
class FakeUpdateFeedSource final : public UpdateFeedSource {
public:
    bool isConfigured() const override { return configured; }
    void fetch(std::function<void(Result)> done) override
    {
        ++fetches;
        if (answerAtOnce)
            done(*answerAtOnce);
        else
            waiting.push_back(std::move(done));
    }

    // Answers every fetch that waits.
    void answer(const Result& result)
    {
        for (auto& done : std::exchange(waiting, {}))
            done(result);
    }

    static Result verified(const UpdateFeed& feed) { return {Result::Kind::verified, feed, {}}; }
    static Result failed(Result::Kind kind) { return {kind, std::nullopt, {}}; }

    bool configured = true;
    std::optional<Result> answerAtOnce;
    std::vector<std::function<void(Result)>> waiting;
    int fetches = 0;
};

} // namespace quillfern
