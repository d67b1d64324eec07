#pragma once

#include "records/ScreenshotItem.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace quillfern {

// Whether descriptions can be made now.
enum class AnalysisAvailability { enabled, turnedOff, unavailable };

// Where the analysis status row is shown.
enum class AnalysisStatusSurface { inbox, popup };

// Tells where the analysis of one screenshot stands: running, failed (with a way to try again),
// no description yet (with a way to ask for one), or analysis off or impossible. Its content is a
// function of its inputs alone; it keeps no state of its own. Main thread.
class AnalysisStatusRow final : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisStatusRow(QWidget* parent = nullptr);

    // Sets all inputs at once and rebuilds the content. `onAnalyze` may be empty: no action offered.
    void setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability,
                   AnalysisStatusSurface surface, std::function<void()> onAnalyze);

    // True when the row shows nothing.
    bool isEmpty() const;

private:
    void clearContent();
    void addProgress();
    void addLabel(const QString& iconName, const QString& text, bool wraps = false);
    void addButton(const QString& iconName, const QString& text);

    QHBoxLayout* layout_;
    std::function<void()> onAnalyze_;
};

} // namespace quillfern
