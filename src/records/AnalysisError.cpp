#include "records/AnalysisError.h"

#include "platform/Localization.h"
#include "platform/SystemLanguageModel.h"

namespace quillfern {

std::optional<AnalysisError> AnalysisError::fromUnavailableReason(const LanguageModelAvailability& availability)
{
    using Reason = LanguageModelAvailability::UnavailableReason;
    if (!availability.unavailableReason)
        return std::nullopt;
    switch (*availability.unavailableReason) {
    case Reason::deviceNotEligible:
        return unavailable(Unavailability::deviceNotEligible);
    case Reason::appleIntelligenceNotEnabled:
        return unavailable(Unavailability::appleIntelligenceNotEnabled);
    case Reason::modelNotReady:
        break;
    }
    return unavailable(Unavailability::modelNotReady);
}

std::optional<AnalysisError> AnalysisError::fromError(const std::exception_ptr& error)
{
    using Kind = LanguageModelError::Kind;
    if (!error)
        return other(true);
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const AnalysisError& analysisError) {
        return analysisError;
    } catch (const LanguageModelError& modelError) {
        switch (modelError.kind) {
        case Kind::contextSizeExceeded:
            return tooMuchContent();
        case Kind::rateLimited:
            return busy(modelError.resetDate);
        case Kind::guardrailViolation:
        case Kind::refusal:
            return contentBlocked();
        case Kind::unsupportedCapability:
        case Kind::unsupportedTranscriptContent:
        case Kind::unsupportedGenerationGuide:
            return other(false);
        case Kind::unsupportedLanguageOrLocale:
            return unsupportedLanguage();
        case Kind::generic:
            break;
        }
        return other(true);
    } catch (const LanguageModelSession::Error& sessionError) {
        // Other session errors match none of the later kinds.
        if (sessionError.kind == LanguageModelSession::Error::Kind::concurrentRequests)
            return busy();
        return other(true);
    } catch (const SystemLanguageModel::Error&) {
        return unavailable(Unavailability::modelNotReady);
    } catch (const GeneratedContent::ParsingError&) {
        return invalidResponse();
    } catch (...) {
        return other(true);
    }
}

QString AnalysisError::errorDescription() const
{
    if (const auto* reason = as<Unavailable>()) {
        switch (reason->reason) {
        case Unavailability::appleIntelligenceNotEnabled:
            //: Analysis note shown for a screenshot when Apple Intelligence is turned off, so no description was created.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "Descriptions need Apple Intelligence, which is turned off in System Settings. You can rename the screenshot yourself."));
        case Unavailability::modelNotReady:
            //: Analysis note shown for a screenshot when the on-device language model isn’t available yet, such as while it downloads.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "The on-device model isn’t ready yet. It may still be downloading. You can rename the screenshot yourself."));
        case Unavailability::deviceNotEligible:
            //: Analysis note shown for a screenshot when this Mac doesn’t support the on-device language model.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "This Mac can’t create on-device descriptions. You can rename the screenshot yourself."));
        }
    }
    if (is<Busy>()) {
        //: Analysis note shown for a screenshot when the on-device model was busy with other requests.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The on-device model was busy, so no description was created. You can rename the screenshot yourself."));
    }
    if (is<ContentBlocked>()) {
        //: Analysis note shown for a screenshot when Apple’s on-device safety check declined to describe it.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Apple’s on-device safety check stopped a description for this screenshot. You can rename it yourself."));
    }
    if (is<TooMuchContent>()) {
        //: Analysis note shown for a screenshot whose content exceeds what the on-device model can process.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "This screenshot has too much content to describe on device. You can rename it yourself."));
    }
    if (is<UnsupportedLanguage>()) {
        //: Analysis note shown for a screenshot whose text is in a language the on-device model doesn’t support.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The on-device model doesn’t support the language in this screenshot. You can rename it yourself."));
    }
    if (is<InvalidResponse>()) {
        //: Analysis note shown for a screenshot when the on-device model’s answer couldn’t be used.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "The on-device model didn’t return a usable description. You can rename the screenshot yourself."));
    }
    //: Analysis note shown for a screenshot when analysis failed for another reason.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "A description couldn’t be created for this screenshot. You can rename it yourself."));
}

} // namespace quillfern
