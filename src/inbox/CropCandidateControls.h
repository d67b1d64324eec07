#pragma once

#include "inbox/WindowCandidate.h"

#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;

namespace quillfern {

class FirstThatFits;

// The crop editor's window-candidate controls: the "Detected content" menu of the windows found and
// the "Include window shadow" checkbox, side by side while they fit the width and one above the
// other when they don't. Each form has its own pair of controls (a widget lives in one place only);
// both show the same values, and only the person's choices are reported, never a value shown.
class CropCandidateControls final : public QWidget {
    Q_OBJECT

public:
    explicit CropCandidateControls(QWidget* parent = nullptr);

    void showCandidates(const std::vector<WindowCandidate>& candidates, const std::optional<QUuid>& selected,
                        bool includesShadow, bool switchEnabled);

    // The form in use: 0 the row, 1 the column.
    int formIndex() const;
    // The controls of the form in use.
    QComboBox* picker() const;
    QCheckBox* shadowSwitch() const;
    // Both forms' controls, row first, for the editor's Tab order.
    QComboBox* picker(int form) const { return pickers_[form]; }
    QCheckBox* shadowSwitch(int form) const { return switches_[form]; }

signals:
    void candidateChosen(const QUuid& id);
    void includesShadowToggled(bool on);

private:
    FirstThatFits* forms_;
    QComboBox* pickers_[2]{};
    QCheckBox* switches_[2]{};
    std::vector<QUuid> shownIDs_;
};

} // namespace quillfern
