#pragma once

#include "imaging/AnalysisStatusContent.h"
#include "records/ScreenshotItem.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillfern {

// Tells where the analysis of one screenshot stands: running, failed (with a way to try again),
// no description yet (with a way to ask for one), or analysis off or impossible. Its content is a
// function of its inputs alone: every change of inputs builds it anew, and it keeps no state of
// its own. Texts are shown whole, wrapped within the width offered; the row's height follows
// (heightForWidth). Main thread.
class AnalysisStatusRow final : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisStatusRow(QWidget* parent = nullptr);

    // Sets all inputs at once and rebuilds the content. `onAnalyze` may be empty: no action offered.
    void setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability,
                   AnalysisStatusSurface surface, std::function<void()> onAnalyze);

    const AnalysisStatusContent& content() const { return m_content; }
    // True when the row shows nothing.
    bool isEmpty() const { return m_content.isEmpty(); }

private:
    QWidget* build(const AnalysisStatusContent& content);
    QWidget* leadingFor(const AnalysisStatusContent& content);

    QVBoxLayout* m_frame;
    QWidget* m_shown = nullptr;
    AnalysisStatusContent m_content;
    std::function<void()> m_onAnalyze;
};

} // namespace quillfern
