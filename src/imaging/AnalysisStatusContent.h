#pragma once

#include "records/ScreenshotItem.h"

#include <QString>

namespace quillfern {

// Whether descriptions can be made now.
enum class AnalysisAvailability { enabled, turnedOff, unavailable };

// Where the analysis status row is shown.
enum class AnalysisStatusSurface { inbox, popup };

// What the analysis status row shows: chosen from its inputs alone, by the first rule that applies.
struct AnalysisStatusContent {
    enum class Kind { nothing, analyzing, failure, noDescription, turnedOff, unavailable };

    Kind kind = Kind::nothing;
    QString text;           // shown whole, wrapped within the width offered
    QString iconName;       // the bundled icon beside the text; none beside the progress indicator
    QString buttonText;     // empty: no button
    QString buttonIconName;
    bool alignsFirstBaseline = false; // else the items are centred vertically

    bool isEmpty() const { return kind == Kind::nothing; }

    // `offersAction`: the caller passes an action that starts an analysis of the record.
    static AnalysisStatusContent of(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability,
                                    AnalysisStatusSurface surface, bool offersAction);

    friend bool operator==(const AnalysisStatusContent&, const AnalysisStatusContent&) = default;
};

} // namespace quillfern
