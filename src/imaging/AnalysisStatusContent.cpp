#include "imaging/AnalysisStatusContent.h"

#include "platform/Localization.h"
#include "records/AnalysisFailureCode.h"

namespace quillfern {

AnalysisStatusContent AnalysisStatusContent::of(const ScreenshotItem& item, bool isAnalyzing,
                                                AnalysisAvailability availability, AnalysisStatusSurface surface,
                                                bool offersAction)
{
    AnalysisStatusContent content;
    if (isAnalyzing) {
        content.kind = Kind::analyzing;
        //: Shown while the on-device analysis of a screenshot runs.
        content.text = localized(QT_TRANSLATE_NOOP("Quillfern", "Analyzing screenshot…"));
        return content;
    }
    if (item.analysisFailure) {
        content.kind = Kind::failure;
        content.text = analysisError(*item.analysisFailure).errorDescription();
        content.iconName = QStringLiteral("analysis-failed");
        content.alignsFirstBaseline = true;
        if (availability == AnalysisAvailability::enabled && item.analysisRetryable.value_or(true) && offersAction) {
            //: Button that starts the on-device analysis of a screenshot again after it failed.
            content.buttonText = localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze Again"));
            content.buttonIconName = QStringLiteral("analyze-again");
        }
        return content;
    }
    if (item.imageDescription)
        return content;

    switch (availability) {
    case AnalysisAvailability::enabled:
        if (surface == AnalysisStatusSurface::popup)
            return content;
        content.kind = Kind::noDescription;
        //: Shown for a screenshot that has no description yet.
        content.text = localized(QT_TRANSLATE_NOOP("Quillfern", "No description yet."));
        content.iconName = QStringLiteral("analysis-sparkles");
        if (offersAction) {
            //: Button that starts the on-device analysis of a screenshot.
            content.buttonText = localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze"));
            content.buttonIconName = QStringLiteral("analysis-sparkles");
        }
        return content;
    case AnalysisAvailability::turnedOff:
        content.kind = Kind::turnedOff;
        //: Shown for a screenshot without description while image analysis is turned off in Settings.
        content.text = localized(QT_TRANSLATE_NOOP("Quillfern", "Image analysis is off."));
        content.iconName = QStringLiteral("analysis-info");
        return content;
    case AnalysisAvailability::unavailable:
        if (surface == AnalysisStatusSurface::popup)
            return content;
        content.kind = Kind::unavailable;
        //: Shown in the Inbox for a screenshot without description when the on-device model can’t run on this computer.
        content.text = localized(QT_TRANSLATE_NOOP(
            "Quillfern",
            "Apple Intelligence isn’t available on this Mac, so there’s no description. Extract Text still works."));
        content.iconName = QStringLiteral("analysis-info");
        return content;
    }
    return content;
}

} // namespace quillfern
