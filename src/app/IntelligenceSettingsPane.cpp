/*
 * Shows a toggle bound to the model's analyzeScreenshots setting and a note that explains why
 * on-device descriptions can't be made. note() turns the model's unavailability into text, a
 * symbol name and a secondary flag. redraw() reads both values from the model and shows the note
 * row only when note() returns one. The constructor builds the single section, asks for redraw()
 * on every model change, then draws once so the pane is filled before any change arrives.
 */
#include "app/IntelligenceSettingsPane.h"

#include "app/SettingsAccessibility.h"
#include "app/SettingsBinding.h"
#include "app/SettingsForm.h"
#include "app/SettingsLabel.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QCheckBox>

namespace quillfern {

std::optional<IntelligenceSettingsPane::Note> IntelligenceSettingsPane::note(
    const std::optional<AnalysisError>& unavailability)
{
    // Only the Unavailable case of AnalysisError has a reason to show; an empty optional or any
    // other error gives a null pointer and no note.
    const auto* unavailable = unavailability ? unavailability->as<AnalysisError::Unavailable>() : nullptr;
    if (!unavailable)
        return std::nullopt;
    switch (unavailable->reason) {
    case AnalysisError::Unavailability::appleIntelligenceNotEnabled:
        //: Settings > Intelligence note when the on-device model is turned off.
        return Note{localized(QT_TRANSLATE_NOOP("Quillfern", "Apple Intelligence is turned off in System Settings, so "
                                                             "screenshots aren’t described. Text extraction still works.")),
                    QStringLiteral("exclamationmark.triangle"), false};
    // This is the only secondary note: redraw() draws it with the placeholder tint and the
    // secondary style, while the other two use the window text colour.
    case AnalysisError::Unavailability::modelNotReady:
        //: Settings > Intelligence note while the on-device model isn't ready yet.
        return Note{localized(QT_TRANSLATE_NOOP(
                        "Quillfern", "Apple Intelligence is still getting ready. Descriptions start once it has finished.")),
                    QStringLiteral("arrow.down.circle"), true};
    case AnalysisError::Unavailability::deviceNotEligible:
        //: Settings > Intelligence note when this computer can't run the on-device model.
        return Note{localized(QT_TRANSLATE_NOOP(
                        "Quillfern", "This Mac can’t create on-device descriptions. Text extraction still works.")),
                    QStringLiteral("exclamationmark.triangle"), false};
    }
    // Reached only for a reason value outside the three cases above, which also gets no note.
    return std::nullopt;
}

IntelligenceSettingsPane::IntelligenceSettingsPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , form_(SettingsBinding::formIn(this))
{
    assertMainThread();

    SettingsForm::Section* section = form_->addSection();
    //: Settings > Intelligence toggle: whether screenshots get a description and a suggested name.
    analyze_ = SettingsBinding::toggle(localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze screenshots")), model,
                                       &AppModel::setAnalyzeScreenshots);
    section->addRow(analyze_);
    note_ = new SettingsLabel;
    SettingsAccessibility::makeCombinedElement(note_);
    section->addRow(note_);
    //: Footer of Settings > Intelligence.
    section->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Descriptions and filename suggestions use Apple Intelligence on this Mac. Screenshot content "
                     "isn’t sent to a cloud service.")));

    SettingsBinding::redrawOnChange(model, this, [this] { redraw(); });
    redraw();
}

void IntelligenceSettingsPane::redraw()
{
    assertMainThread();
    // model_ is a QPointer, so once the model is destroyed the controls keep whatever they last
    // showed.
    if (!model_)
        return;
    SettingsBinding::showChecked(analyze_, model_->analyzeScreenshots());
    const std::optional<Note> shown = note(model_->intelligenceUnavailability());
    // With no note, the label keeps the previous note's text and symbol; it is hidden only by the
    // row call below.
    if (shown) {
        note_->setSymbol(shown->symbol, SettingsLabel::tint(shown->secondary ? QPalette::PlaceholderText : QPalette::WindowText));
        note_->setText(shown->text);
        note_->setSecondary(shown->secondary);
    }
    SettingsForm::setRowShown(note_, shown.has_value());
}

} // namespace quillfern
