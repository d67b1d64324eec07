#pragma once

#include "imaging/AnalysisStatusContent.h"
#include "records/ScreenshotItem.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillfern {

class SymbolIconView;

// Tells where the analysis of one screenshot stands: running, failed (with a way to try again),
// no description yet (with a way to ask for one), or analysis off or impossible. Its content is a
// function of its inputs alone, and it keeps no state of its own: a change that keeps the same
// parts (a text, an icon, a button) redraws them in place, so a focused button keeps the focus;
// only a change of parts builds them anew. Texts are shown whole, wrapped within the width offered; the row's height follows
// (heightForWidth). Main thread.
class AnalysisStatusRow final : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisStatusRow(QWidget* parent = nullptr);

    // Sets all inputs at once and redraws the content. `onAnalyze` may be empty: no action offered.
    void setInputs(const ScreenshotItem& item, bool isAnalyzing, AnalysisAvailability availability,
                   AnalysisStatusSurface surface, std::function<void()> onAnalyze);

    const AnalysisStatusContent& content() const { return m_content; }
    // True when the row shows nothing.
    bool isEmpty() const { return m_content.isEmpty(); }

private:
    // Whether the shown parts can take the new content in place.
    static bool sameParts(const AnalysisStatusContent& a, const AnalysisStatusContent& b);
    void redrawInPlace(const AnalysisStatusContent& content);
    QWidget* build(const AnalysisStatusContent& content);
    QWidget* leadingFor(const AnalysisStatusContent& content);

    QVBoxLayout* m_frame;
    QWidget* m_shown = nullptr;
    QLabel* m_text = nullptr;
    SymbolIconView* m_icon = nullptr;
    QPushButton* m_button = nullptr;
    AnalysisStatusContent m_content;
    std::function<void()> m_onAnalyze;
};

} // namespace quillfern
