#pragma once

#include "records/AnalysisError.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;

namespace quillfern {

class AppModel;
class SettingsForm;
class SettingsLabel;

// Settings > Intelligence: whether screenshots are analysed, and, whatever the toggle says, why
// the language model cannot describe them when it cannot. Drawn again on the turn after the model
// changes. Main thread.
class IntelligenceSettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Note {
        QString text;
        QString symbol;
        bool secondary = false;
        friend bool operator==(const Note&, const Note&) = default;
    };

    // The note for the model's reason; none when it can describe, or for any other error.
    static std::optional<Note> note(const std::optional<AnalysisError>& unavailability);

    explicit IntelligenceSettingsPane(AppModel& model, QWidget* parent = nullptr);

    SettingsForm* form() const { return form_; }
    QCheckBox* analyzeToggle() const { return analyze_; }
    SettingsLabel* noteLabel() const { return note_; }

    void redraw();

private:
    QPointer<AppModel> model_;
    SettingsForm* form_;
    QCheckBox* analyze_;
    SettingsLabel* note_;
};

} // namespace quillfern
