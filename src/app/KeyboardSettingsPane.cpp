#include "app/KeyboardSettingsPane.h"

#include "app/SettingsAccessibility.h"
#include "app/SettingsActions.h"
#include "app/SettingsBinding.h"
#include "app/SettingsForm.h"
#include "app/SettingsLabel.h"
#include "app/ShortcutRecorder.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "services/GlobalHotKeyError.h"
#include "services/HotKeyRegistering.h"


namespace quillfern {

bool KeyboardSettingsPane::showsScreenReaderNote(const std::optional<HotKeyShortcut>& shortcut)
{
    constexpr std::uint64_t both = HotKeyShortcut::superKey | HotKeyShortcut::altKey;
    return shortcut && (shortcut->modifiers & both) == both;
}

KeyboardSettingsPane::KeyboardSettingsPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , form_(SettingsBinding::formIn(this))
{
    assertMainThread();

    SettingsForm::Section* section = form_->addSection();
    QPointer<AppModel> weakModel = model_;
    ShortcutRecorder::Binding binding;
    binding.get = [weakModel]() -> std::optional<HotKeyShortcut> {
        assertMainThread();
        return weakModel ? weakModel->hotKeyShortcut() : std::nullopt;
    };
    binding.set = [weakModel](const std::optional<HotKeyShortcut>& shortcut) {
        assertMainThread();
        if (weakModel)
            SettingsActions::setHotKeyShortcut(*weakModel, shortcut);
    };
    recorder_ = new ShortcutRecorder(
        std::move(binding),
        //: Settings > Keyboard: the label of the review shortcut's recorder.
        localized(QT_TRANSLATE_NOOP("Quillfern", "Review screenshot")), HotKeyShortcut::defaultShortcut(),
        [weakModel](bool isRecording) {
            // Also from a recorder going away with its pane: only the model is reached.
            if (weakModel)
                KeyboardSettingsPane::suspendHotKeys(*weakModel, isRecording);
        });
    section->addRow(recorder_);

    error_ = new SettingsLabel;
    error_->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), SettingsLabel::tint(QPalette::WindowText));
    SettingsAccessibility::makeCombinedElement(error_);
    section->addRow(error_);

    //: Settings > Keyboard note when the review shortcut includes both Control and Option.
    note_ = new SettingsLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "This shortcut includes Control-Option, which VoiceOver also uses.")),
                              QStringLiteral("analysis-info"), SettingsLabel::tint(QPalette::PlaceholderText));
    note_->setSecondary(true);
    SettingsAccessibility::makeCombinedElement(note_);
    section->addRow(note_);

    //: Footer of Settings > Keyboard.
    section->setFooterText(localized(QT_TRANSLATE_NOOP(
        "Quillfern", "Press this shortcut in any app to move keyboard focus to the screenshot popup. Press Escape to "
                     "return to the app you were using.")));

    SettingsBinding::redrawOnChange(model, this, [this] { redraw(); });
    redraw();
}

void KeyboardSettingsPane::suspendHotKeys(AppModel& model, bool suspended)
{
    assertMainThread();
    // While recording, the model does not register a failed review shortcut again on its own.
    SettingsActions::setHotKeysSuspended(model, suspended);
    try {
        model.dependencies().hotKeys->setSuspended(suspended);
    } catch (const GlobalHotKeyError& error) {
        // Nothing else is undone: the recorder goes on, or has ended, as it would have.
        model.setHotKeyError(error.errorDescription());
    }
}

void KeyboardSettingsPane::redraw()
{
    assertMainThread();
    if (!model_)
        return;
    recorder_->refresh();
    const std::optional<QString>& error = model_->hotKeyError();
    // The model's text, shown as it is.
    error_->setText(error.value_or(QString()));
    SettingsForm::setRowShown(error_, error.has_value());
    SettingsForm::setRowShown(note_, showsScreenReaderNote(model_->hotKeyShortcut()));
}

} // namespace quillfern
