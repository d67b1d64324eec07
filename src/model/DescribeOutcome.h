#pragma once

#include "imaging/ImageAnalysisService.h"
#include "records/AnalysisError.h"

#include <optional>

namespace quillfern {

// What one request for a description gave: a result, a failure, or nothing because the request
// was cancelled (which is no failure).
struct DescribeOutcome {
    enum class Kind { success, failure, cancelled };

    Kind kind = Kind::cancelled;
    // With success.
    std::optional<ScreenshotAnalysisResult> result;
    // With failure.
    std::optional<AnalysisError> error;

    static DescribeOutcome success(ScreenshotAnalysisResult result) { return {Kind::success, std::move(result), {}}; }
    static DescribeOutcome failure(AnalysisError error) { return {Kind::failure, {}, std::move(error)}; }
    static DescribeOutcome cancelled() { return {}; }

    friend bool operator==(const DescribeOutcome&, const DescribeOutcome&) = default;
};

} // namespace quillfern
