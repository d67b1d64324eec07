#pragma once

#include "platform/CancellationError.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

namespace quillfern {

// Whether the on-device language model can answer now, and if not, why.
struct LanguageModelAvailability {
    enum class UnavailableReason { deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady };

    // None: available.
    std::optional<UnavailableReason> unavailableReason;

    static LanguageModelAvailability available() { return {}; }
    static LanguageModelAvailability unavailable(UnavailableReason reason) { return {reason}; }
    bool isAvailable() const { return !unavailableReason.has_value(); }
    friend bool operator==(const LanguageModelAvailability&, const LanguageModelAvailability&) = default;
};

// Errors the model throws while generating.
struct LanguageModelError {
    enum class Kind {
        contextSizeExceeded,
        rateLimited,
        guardrailViolation,
        refusal,
        unsupportedCapability,
        unsupportedTranscriptContent,
        unsupportedGenerationGuide,
        unsupportedLanguageOrLocale,
        // Anything else that went wrong while generating (time-out, unexpected answer...).
        generic,
    };
    Kind kind = Kind::generic;
    // For rateLimited: when the model named a moment for trying again.
    std::optional<Date> resetDate;
};

// Errors of one conversation with the model.
struct LanguageModelSession {
    struct Error {
        enum class Kind { concurrentRequests, other };
        Kind kind = Kind::other;
    };
};

// The structured answer, as the properties the model generated.
struct GeneratedContent {
    // The answer did not have the shape the schema asked for.
    struct ParsingError {
        QString reason;
    };

    QJsonObject properties;
};

struct GenerationOptions {
    std::optional<double> temperature;
    std::optional<int> maximumResponseTokens;
    friend bool operator==(const GenerationOptions&, const GenerationOptions&) = default;
};

// One part of a prompt: text, or an image file attached by path.
struct PromptPart {
    enum class Kind { text, imageFile };
    Kind kind = Kind::text;
    QString text;
    QString imagePath;

    static PromptPart makeText(QString text) { return {Kind::text, std::move(text), {}}; }
    static PromptPart makeImageFile(QString path) { return {Kind::imageFile, {}, std::move(path)}; }
    friend bool operator==(const PromptPart&, const PromptPart&) = default;
};

// How one request ended: the content, a thrown error (LanguageModelError, LanguageModelSession::Error,
// SystemLanguageModel::Error, GeneratedContent::ParsingError...), or cancelled by its stop token.
using LanguageModelOutcome = std::variant<GeneratedContent, std::exception_ptr, CancellationError>;

// The on-device language model. Each respond() is a session of its own: nothing is carried over.
class SystemLanguageModel {
public:
    // The model cannot be reached or has nothing to answer with.
    struct Error {};

    virtual ~SystemLanguageModel() = default;

    // Any thread, never waits: the last known availability.
    virtual LanguageModelAvailability availability() = 0;

    // Main thread: finds out the availability now and calls `done` (when given) with it on the
    // main thread. Starting this early makes the first availability() answer sooner.
    virtual void checkAvailability(std::function<void(LanguageModelAvailability)> done) = 0;

    // Main thread: asks for content that follows `schema` (a JSON schema object). `done` runs once,
    // on the main thread, also after `stop` is requested (with CancellationError).
    virtual void respond(const QString& instructions, const QList<PromptPart>& prompt, const QJsonObject& schema,
                         const GenerationOptions& options, std::stop_token stop,
                         std::function<void(LanguageModelOutcome)> done) = 0;
};

} // namespace quillfern
