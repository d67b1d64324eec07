#pragma once

#include "services/HotKeyShortcut.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace quillfern {

class AppModel;
class SettingsForm;
class SettingsLabel;
class ShortcutRecorder;

// Settings > Keyboard: the recorder of the review shortcut, the model's hot-key error under it,
// and a note when the shortcut holds Super and Alt together, which screen readers use. While the
// recorder records, every global hot key is suspended, so the current shortcut does not fire; a
// failure to suspend or resume shows as the hot-key error. Drawn again on the turn after the model
// changes. Main thread.
class KeyboardSettingsPane final : public QWidget {
    Q_OBJECT
public:
    // Whether the shortcut holds both Super and Alt; none holds neither.
    static bool showsScreenReaderNote(const std::optional<HotKeyShortcut>& shortcut);

    explicit KeyboardSettingsPane(AppModel& model, QWidget* parent = nullptr);

    SettingsForm* form() const { return form_; }
    ShortcutRecorder* recorder() const { return recorder_; }
    SettingsLabel* hotKeyErrorLabel() const { return error_; }
    SettingsLabel* screenReaderNote() const { return note_; }

    void redraw();

    // Marks the model's hot keys suspended or not and suspends or resumes the hot-key service; a
    // failure becomes the model's hot-key error.
    static void suspendHotKeys(AppModel& model, bool suspended);

private:
    QPointer<AppModel> model_;
    SettingsForm* form_;
    ShortcutRecorder* recorder_;
    SettingsLabel* error_;
    SettingsLabel* note_;
};

} // namespace quillfern
