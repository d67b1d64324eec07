// The shortcut recorder's reading of keys: the decision over a key press, and how a key event
// becomes a stored key code and modifier bits.

#include "app/ShortcutRecorder.h"

#include "platform/KeyCodeMap.h"
#include "platform/Localization.h"

#include <QKeyEvent>

namespace quillfern {

namespace {

constexpr std::uint32_t kTab = 48;
constexpr std::uint32_t kDelete = 51;
constexpr std::uint32_t kForwardDelete = 117;
constexpr std::uint32_t kEscape = 53;
// Super, Alt or Ctrl.
constexpr std::uint64_t kCommandLike = HotKeyShortcut::superKey | HotKeyShortcut::altKey | HotKeyShortcut::ctrlKey;

} // namespace

ShortcutRecorder::KeyDecision ShortcutRecorder::keyDecision(std::uint32_t keyCode, std::uint64_t modifiers, bool isRepeat)
{
    const std::uint64_t held = modifiers & HotKeyShortcut::modifierMask;
    if (isRepeat)
        return KeyDecision::of(KeyDecision::Kind::ignore);
    if (keyCode == kTab && (modifiers & kCommandLike) == 0)
        return KeyDecision::of(KeyDecision::Kind::passThrough);
    if ((keyCode == kDelete || keyCode == kForwardDelete) && held == 0)
        return KeyDecision::of(KeyDecision::Kind::clear);
    if (keyCode == kEscape && held == 0)
        return KeyDecision::of(KeyDecision::Kind::cancel);
    // From here every key is a candidate, refused by the rules a registered shortcut obeys.
    const HotKeyShortcut candidate{keyCode, held};
    if (const auto issue = HotKeyShortcut::issue(candidate))
        return KeyDecision::reject(candidate, *issue);
    return KeyDecision::accept(candidate);
}

ShortcutRecorder::KeyDecision ShortcutRecorder::keyDecision(const QKeyEvent& event)
{
    // The X keycode, whatever the keyboard layout makes of it; an event without one (not from the
    // X server) is none of the person's keys. A key with no stored code cannot be a shortcut: the
    // person hears so, once per press.
    const std::uint32_t scanCode = event.nativeScanCode();
    if (scanCode == 0)
        return KeyDecision::of(KeyDecision::Kind::ignore);
    const auto keyCode = KeyCodeMap::keyCodeForXKeycode(scanCode);
    if (!keyCode)
        return KeyDecision::of(event.isAutoRepeat() ? KeyDecision::Kind::ignore : KeyDecision::Kind::unusable);
    return keyDecision(*keyCode, modifierBits(event.modifiers()), event.isAutoRepeat());
}

std::uint64_t ShortcutRecorder::modifierBits(Qt::KeyboardModifiers modifiers)
{
    std::uint64_t bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= HotKeyShortcut::ctrlKey;
    if (modifiers & Qt::MetaModifier)
        bits |= HotKeyShortcut::superKey;
    if (modifiers & Qt::AltModifier)
        bits |= HotKeyShortcut::altKey;
    if (modifiers & Qt::ShiftModifier)
        bits |= HotKeyShortcut::shiftKey;
    return bits;
}

QString ShortcutRecorder::rejectionSentence(const HotKeyShortcut& candidate, HotKeyShortcut::Issue issue)
{
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%@ can’t be used. %@"), {candidate.displayString(), message(issue)});
}

QString ShortcutRecorder::unusableKeySentence()
{
    //: Message under the shortcut recorder in Settings > Keyboard when the pressed key (a media key, a language key...) cannot be stored as a shortcut.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "This key can’t be used for the review shortcut."));
}

bool ShortcutRecorder::handleKeyDown(const QKeyEvent& event)
{
    // On X11 a modifier pressed alone is a key press of its own: it is part of the next key.
    if (KeyDownMonitor::isModifierKey(event))
        return false;
    const KeyDecision decision = keyDecision(event);
    switch (decision.kind) {
    case KeyDecision::Kind::ignore:
        return true;
    case KeyDecision::Kind::passThrough:
        finishRecording(canceledAnnouncement(), {});
        return false;
    case KeyDecision::Kind::clear:
        finishRecording(clearedAnnouncement(), [this] { write(std::nullopt); });
        return true;
    case KeyDecision::Kind::cancel:
        finishRecording(canceledAnnouncement(), {});
        return true;
    case KeyDecision::Kind::reject:
    case KeyDecision::Kind::unusable:
        rejection_ = decision.kind == KeyDecision::Kind::reject ? rejectionSentence(decision.candidate, decision.issue)
                                                                : unusableKeySentence();
        render();
        announce(*rejection_);
        return true;
    case KeyDecision::Kind::accept: {
        const HotKeyShortcut candidate = decision.candidate;
        finishRecording(localized(QT_TRANSLATE_NOOP("Quillfern", "Shortcut set to %@"),
                                  {HotKeyShortcut::spelledOutDescription(candidate.keyCode, candidate.modifiers)}),
                        [this, candidate] { write(candidate); });
        return true;
    }
    }
    return true;
}

} // namespace quillfern
