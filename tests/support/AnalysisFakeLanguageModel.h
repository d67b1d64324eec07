#pragma once

#include "platform/SystemLanguageModel.h"

#include <deque>

namespace quillfern::testing {

// A scripted model: a set availability, and one queued outcome per request. Records every
// session's instructions, prompt, schema and options. With no outcome queued, a request waits
// until the test calls finishWaiting().
class FakeLanguageModel final : public SystemLanguageModel {
public:
    struct Session {
        QString instructions;
        QList<PromptPart> prompt;
        QJsonObject schema;
        GenerationOptions options;
    };

    LanguageModelAvailability currentAvailability = LanguageModelAvailability::available();
    std::deque<LanguageModelOutcome> outcomes;
    QList<Session> sessions;
    int availabilityChecks = 0;

    LanguageModelAvailability availability() override { return currentAvailability; }

    void checkAvailability(std::function<void(LanguageModelAvailability)> done) override
    {
        ++availabilityChecks;
        done(currentAvailability);
    }

    void respond(const QString& instructions, const QList<PromptPart>& prompt, const QJsonObject& schema,
                 const GenerationOptions& options, std::stop_token stop,
                 std::function<void(LanguageModelOutcome)> done) override
    {
        sessions.append({instructions, prompt, schema, options});
        if (outcomes.empty()) {
            waiting_ = std::move(done);
            waitingStop_ = stop;
            return;
        }
        auto outcome = std::move(outcomes.front());
        outcomes.pop_front();
        done(std::move(outcome));
    }

    // Ends a waiting request as the live model does: cancelled once its token is stopped.
    bool finishWaiting()
    {
        if (!waiting_ || !waitingStop_.stop_requested())
            return false;
        auto done = std::move(waiting_);
        waiting_ = nullptr;
        done(CancellationError{});
        return true;
    }

    static LanguageModelOutcome answer(const QString& description, const QString& filename)
    {
        return GeneratedContent{QJsonObject{{"description", description}, {"filename", filename}}};
    }
    template <class Error>
    static LanguageModelOutcome failure(Error error)
    {
        return std::make_exception_ptr(std::move(error));
    }

private:
    std::function<void(LanguageModelOutcome)> waiting_;
    std::stop_token waitingStop_;
};

} // namespace quillfern::testing
