#pragma once

#include "app/KeyDownMonitor.h"
#include "services/HotKeyShortcut.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;

namespace quillfern {

class FirstThatFits;
class RestoreDefaultShortcutButton;
class ShortcutRecorderButtons;

// The control that records a global keyboard shortcut. Idle, it shows the shortcut; once the person
// starts recording (a click, or Space or Return on its button), every key press of the application
// comes to it first (KeyDownMonitor) and is decided, key by key: a refused combination says why under
// the button and recording goes on; an accepted one becomes the shortcut; Delete clears it; Escape
// cancels; Tab cancels and moves focus on. Recording also ends when the window stops being the
// active one, and, silently, when the control is hidden or goes away. Each start and end is told to
// the owner (`onRecordingChange`: true, then false exactly once), and every outcome is announced to
// a screen reader. The recorder stores nothing: the shortcut is read from and written to the
// owner's binding, a new one after the owner has heard that recording ended.
//
// Keys are read as X11 delivers them: the key by its X keycode (the event's native scan code) and
// the modifiers as Ctrl, Super, Alt and Shift, stored under the bits the shortcut keeps.
// Main thread.
class ShortcutRecorder final : public QWidget {
    Q_OBJECT
public:
    struct KeyDecision {
        enum class Kind {
            ignore,      // swallowed; nothing changes
            cancel,      // recording ends without a change
            clear,       // recording ends and the shortcut is removed
            passThrough, // recording ends without a change, and the key goes on to the window
            reject,      // the candidate is refused and recording goes on
            accept,      // recording ends and the candidate becomes the shortcut
            unusable,    // a key no stored shortcut can hold: refused, and recording goes on
        };
        Kind kind = Kind::ignore;
        HotKeyShortcut candidate; // reject, accept
        HotKeyShortcut::Issue issue = HotKeyShortcut::Issue::needsModifier; // reject

        static KeyDecision of(Kind kind) { return {kind, {}, HotKeyShortcut::Issue::needsModifier}; }
        static KeyDecision reject(HotKeyShortcut candidate, HotKeyShortcut::Issue issue) { return {Kind::reject, candidate, issue}; }
        static KeyDecision accept(HotKeyShortcut candidate) { return {Kind::accept, candidate, HotKeyShortcut::Issue::needsModifier}; }
        friend bool operator==(const KeyDecision&, const KeyDecision&) = default;
    };

    // Where the shortcut is read and written; none means no shortcut.
    struct Binding {
        std::function<std::optional<HotKeyShortcut>()> get;
        std::function<void(const std::optional<HotKeyShortcut>&)> set;
    };

    ShortcutRecorder(Binding shortcut, QString label, std::optional<HotKeyShortcut> defaultShortcut,
                     std::function<void(bool)> onRecordingChange, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // What a key press does while recording: a pure rule over the stored key code, the modifier bits
    // and whether the press is an automatic repeat.
    static KeyDecision keyDecision(std::uint32_t keyCode, std::uint64_t modifiers, bool isRepeat);
    // The same for a key event: a key without a stored code, or an event without a scan code, is
    // ignored.
    static KeyDecision keyDecision(const QKeyEvent& event);
    // Qt's modifiers as stored bits: Ctrl, Super (Qt's Meta), Alt and Shift; the keypad and group
    // switch flags are dropped.
    static std::uint64_t modifierBits(Qt::KeyboardModifiers modifiers);
    // "Super+Alt+A can’t be used. …"
    static QString rejectionSentence(const HotKeyShortcut& candidate, HotKeyShortcut::Issue issue);
    // The rejection line for a key that no stored shortcut can hold.
    static QString unusableKeySentence();

    // The operations of the recorder; every one is safe to call in any state.
    // Acts on one key press while recording; returns whether it is consumed. Modifier and lock keys
    // are neither decided nor consumed.
    bool handleKeyDown(const QKeyEvent& event);
    void startRecording();
    // Ends recording: stops watching keys, tells the owner, then runs `apply` and announces
    // `message`. Nothing while idle.
    void finishRecording(const std::optional<QString>& message, const std::function<void()>& apply);
    void stopRecording();
    void toggleRecording();
    // Space or Return on the idle toggle: starts recording; handled only then.
    bool activateFromKeyboard();
    void clearShortcut();
    void restoreDefault();
    void windowStateChanged(bool wasActive, bool isActive);

    QString buttonTitle() const;
    QString accessibilityValue() const;
    bool showsRestoreDefault() const;
    bool isRecording() const { return isRecording_; }
    const std::optional<QString>& rejection() const { return rejection_; }
    const KeyDownMonitor& monitor() const { return monitor_; }

    // Draws again from the binding; the owner calls it when the bound value has changed.
    void refresh();

    // The parts now shown.
    ShortcutRecorderButtons* buttons() const;
    RestoreDefaultShortcutButton* restoreButton() const;
    QLabel* rejectionLine() const;
    FirstThatFits* layoutChoice() const { return layout_; }

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Controls {
        FirstThatFits* choice;
        std::vector<ShortcutRecorderButtons*> buttons;
        std::vector<RestoreDefaultShortcutButton*> restoreButtons;
    };

    static QString canceledAnnouncement();
    static QString clearedAnnouncement();
    static void announce(const QString& text);

    QWidget* labelledForm();
    QWidget* stackedForm();
    FirstThatFits* controlsGroup(Qt::Alignment alignment);
    QLabel* newRejectionLine(Qt::Alignment alignment);
    QLabel* newTitle();
    std::optional<HotKeyShortcut> current() const;
    void write(const std::optional<HotKeyShortcut>& shortcut);
    void render();

    Binding binding_;
    QString label_;
    std::optional<HotKeyShortcut> defaultShortcut_;
    std::function<void(bool)> onRecordingChange_;
    bool isRecording_ = false;
    std::optional<QString> rejection_;
    KeyDownMonitor monitor_;
    bool wasActive_ = false;
    bool destroying_ = false;

    FirstThatFits* layout_ = nullptr;
    std::vector<Controls> controls_;
    std::vector<QLabel*> rejectionLines_;
};

} // namespace quillfern
