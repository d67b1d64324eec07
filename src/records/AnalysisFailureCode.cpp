/*
 * Converts failure codes to and from their stored strings and into in-memory AnalysisError values.
 * The stored string is the enumerator's own name. Parsing tries each code of
 * kAllAnalysisFailureCodes in turn with a case-sensitive comparison. analysisError drops every
 * payload, so busy carries no retry date and other is always retryable.
 */
#include "records/AnalysisFailureCode.h"

namespace quillfern {

QString rawValue(AnalysisFailureCode code)
{
    switch (code) {
    case AnalysisFailureCode::appleIntelligenceNotEnabled:
        return QStringLiteral("appleIntelligenceNotEnabled");
    case AnalysisFailureCode::modelNotReady:
        return QStringLiteral("modelNotReady");
    case AnalysisFailureCode::deviceNotEligible:
        return QStringLiteral("deviceNotEligible");
    case AnalysisFailureCode::contentBlocked:
        return QStringLiteral("contentBlocked");
    case AnalysisFailureCode::busy:
        return QStringLiteral("busy");
    case AnalysisFailureCode::tooMuchContent:
        return QStringLiteral("tooMuchContent");
    case AnalysisFailureCode::unsupportedLanguage:
        return QStringLiteral("unsupportedLanguage");
    case AnalysisFailureCode::invalidResponse:
        return QStringLiteral("invalidResponse");
    case AnalysisFailureCode::other:
        return QStringLiteral("other");
    }
    // Reached only for a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

std::optional<AnalysisFailureCode> analysisFailureCodeFromRawValue(const QString& raw)
{
    for (const AnalysisFailureCode code : kAllAnalysisFailureCodes) {
        if (rawValue(code) == raw)
            return code;
    }
    // An unknown or differently cased string such as "Busy" yields no code, leaving the fallback
    // to the caller.
    return std::nullopt;
}

AnalysisError analysisError(AnalysisFailureCode code)
{
    using Reason = AnalysisError::Unavailability;
    switch (code) {
    case AnalysisFailureCode::appleIntelligenceNotEnabled:
        return AnalysisError::unavailable(Reason::appleIntelligenceNotEnabled);
    case AnalysisFailureCode::modelNotReady:
        return AnalysisError::unavailable(Reason::modelNotReady);
    case AnalysisFailureCode::deviceNotEligible:
        return AnalysisError::unavailable(Reason::deviceNotEligible);
    case AnalysisFailureCode::contentBlocked:
        return AnalysisError::contentBlocked();
    case AnalysisFailureCode::busy:
        return AnalysisError::busy();
    case AnalysisFailureCode::tooMuchContent:
        return AnalysisError::tooMuchContent();
    case AnalysisFailureCode::unsupportedLanguage:
        return AnalysisError::unsupportedLanguage();
    case AnalysisFailureCode::invalidResponse:
        return AnalysisError::invalidResponse();
    case AnalysisFailureCode::other:
        break;
    }
    // Both other and any value outside the enumerators map to a retryable Other.
    return AnalysisError::other(true);
}

} // namespace quillfern
