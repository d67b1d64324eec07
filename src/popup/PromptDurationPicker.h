#pragma once

#include "records/TemporaryDuration.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace quillfern {

// "Temporary for: 5 Minutes": a label and a pop-up menu of the seven durations, shortest first,
// "End of Day" last. A choice in the menu is reported and nothing else happens; a duration set by
// the card reports nothing. It keeps its natural size in a row. Main thread.
class PromptDurationPicker final : public QWidget {
    Q_OBJECT
public:
    explicit PromptDurationPicker(TemporaryDuration duration, QWidget* parent = nullptr);

    TemporaryDuration duration() const;
    void setDuration(TemporaryDuration duration);

    QComboBox* menu() const { return menu_; }
    QLabel* label() const { return label_; }

signals:
    // The person chose a duration in the menu.
    void durationChosen(TemporaryDuration duration);

private:
    QLabel* label_;
    QComboBox* menu_;
};

} // namespace quillfern
