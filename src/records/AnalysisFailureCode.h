#pragma once

#include "records/AnalysisError.h"

#include <QString>

#include <array>
#include <optional>

namespace quillfern {

// The stored reason why a record's analysis failed; the stored string is the case name.
enum class AnalysisFailureCode {
    appleIntelligenceNotEnabled,
    modelNotReady,
    deviceNotEligible,
    contentBlocked,
    busy,
    tooMuchContent,
    unsupportedLanguage,
    invalidResponse,
    other,
};

inline constexpr std::array kAllAnalysisFailureCodes = {
    AnalysisFailureCode::appleIntelligenceNotEnabled, AnalysisFailureCode::modelNotReady,
    AnalysisFailureCode::deviceNotEligible,           AnalysisFailureCode::contentBlocked,
    AnalysisFailureCode::busy,                        AnalysisFailureCode::tooMuchContent,
    AnalysisFailureCode::unsupportedLanguage,         AnalysisFailureCode::invalidResponse,
    AnalysisFailureCode::other,
};

QString rawValue(AnalysisFailureCode code);
std::optional<AnalysisFailureCode> analysisFailureCodeFromRawValue(const QString& raw);

// The in-memory error a stored failure stands for (busy without a date, other retryable).
AnalysisError analysisError(AnalysisFailureCode code);

} // namespace quillfern
