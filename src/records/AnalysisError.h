#pragma once

#include "platform/Date.h"

#include <QString>

#include <exception>
#include <optional>
#include <variant>

namespace quillfern {

struct LanguageModelAvailability;

// The analysis error in memory; its stored form is AnalysisFailureCode. Two errors are equal when
// they have the same case and equal payloads (busy: both dates absent, or both present and equal).
struct AnalysisError {
    enum class Unavailability {
        appleIntelligenceNotEnabled,
        modelNotReady,
        deviceNotEligible,
    };

    // The cases, in order, with their payloads.
    struct Unavailable {
        Unavailability reason = Unavailability::modelNotReady;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Busy {
        std::optional<Date> retryAfter;
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    struct Other {
        bool retryable = true;
        friend bool operator==(const Other&, const Other&) = default;
    };
    struct ContentBlocked {
        friend bool operator==(const ContentBlocked&, const ContentBlocked&) = default;
    };
    struct TooMuchContent {
        friend bool operator==(const TooMuchContent&, const TooMuchContent&) = default;
    };
    struct UnsupportedLanguage {
        friend bool operator==(const UnsupportedLanguage&, const UnsupportedLanguage&) = default;
    };
    struct InvalidResponse {
        friend bool operator==(const InvalidResponse&, const InvalidResponse&) = default;
    };

    using Case = std::variant<Unavailable, Busy, Other, ContentBlocked, TooMuchContent, UnsupportedLanguage,
                              InvalidResponse>;
    Case value;

    static AnalysisError unavailable(Unavailability reason) { return {Unavailable{reason}}; }
    static AnalysisError busy(std::optional<Date> retryAfter = std::nullopt) { return {Busy{retryAfter}}; }
    static AnalysisError other(bool retryable) { return {Other{retryable}}; }
    static AnalysisError contentBlocked() { return {ContentBlocked{}}; }
    static AnalysisError tooMuchContent() { return {TooMuchContent{}}; }
    static AnalysisError unsupportedLanguage() { return {UnsupportedLanguage{}}; }
    static AnalysisError invalidResponse() { return {InvalidResponse{}}; }

    template <typename C>
    bool is() const { return std::holds_alternative<C>(value); }
    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    // The model's availability as an error; none when the model is available. Other reasons than
    // the two named ones count as not ready.
    static std::optional<AnalysisError> fromUnavailableReason(const LanguageModelAvailability& availability);

    // Any thrown error as an analysis error; none for a cancellation, which is not a failure.
    static std::optional<AnalysisError> fromError(const std::exception_ptr& error);

    // The person-facing text of the case.
    QString errorDescription() const;

    friend bool operator==(const AnalysisError&, const AnalysisError&) = default;
};

} // namespace quillfern
