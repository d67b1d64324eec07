#pragma once

#include "imaging/AnalysisStatusContent.h"
#include "records/ScreenshotItem.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace quillfern {

class AnalysisStatusRow;
class PromptFilenameField;

// The middle of the popup's card: where the screenshot's analysis stands, or its description (at
// most three lines, and never less than two lines of room once analysis has begun to say
// something), then the filename field. It keeps no state: the card sets the record and its
// analysis, and owns the field's text. Main thread.
class PromptDetails final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumDescriptionLines = 3;
    static constexpr int kReservedLines = 2;

    explicit PromptDetails(QWidget* parent = nullptr);

    void setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability);

    PromptFilenameField* field() const { return field_; }
    AnalysisStatusRow* statusRow() const { return status_; }
    // The description as shown (cut to three lines); hidden when there is none.
    QLabel* description() const { return description_; }
    // The area that holds the description or the running analysis.
    QWidget* summaryArea() const { return area_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Inputs {
        ScreenshotItem item;
        bool isAnalyzing = false;
        AnalysisAvailability availability = AnalysisAvailability::enabled;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    void applyFonts();
    void refreshArea();

    std::optional<Inputs> inputs_;
    QWidget* area_;
    QLabel* description_;
    AnalysisStatusRow* status_;
    PromptFilenameField* field_;
};

} // namespace quillfern
