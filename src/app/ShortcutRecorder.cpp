/*
 * Lets a person record, clear or restore the default of a shortcut that is read and written
 * through a binding's getter and setter. The widget holds two forms, chosen by FirstThatFits: the
 * label beside the controls, or the label above them. Each form's controls group is itself a
 * choice between a row and a column. That makes four sets of recorder buttons, up to four restore
 * buttons and two rejection lines, and render() pushes the same state into all of them.
 * startRecording hands key events to handleKeyDown through monitor_. finishRecording stops the
 * monitor, tells the owner, applies any result and announces it. Deactivating the window cancels a
 * recording aloud; hiding the widget ends it silently.
 */
#include "app/ShortcutRecorder.h"

#include "app/RestoreDefaultShortcutButton.h"
#include "app/SettingsAccessibility.h"
#include "app/SettingsForm.h"
#include "app/ShortcutRecorderButtons.h"
#include "platform/FirstThatFits.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "services/AccessibilityAnnouncement.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillfern {

namespace {

constexpr int kLabelSpacing = 12;
constexpr int kStackedSpacing = 6;
constexpr int kRejectionSpacing = 4;
constexpr int kRecorderRowSpacing = 8;
constexpr int kColumnSpacing = 6;

} // namespace

QString ShortcutRecorder::canceledAnnouncement()
{
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Shortcut recording canceled"));
}

QString ShortcutRecorder::clearedAnnouncement()
{
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Shortcut cleared"));
}

void ShortcutRecorder::announce(const QString& text)
{
    // Spoken for the application, not for the control, at once.
    postAccessibilityAnnouncement(text, AnnouncementPriority::high);
}

ShortcutRecorder::ShortcutRecorder(Binding shortcut, QString label, std::optional<HotKeyShortcut> defaultShortcut,
                                   std::function<void(bool)> onRecordingChange, QWidget* parent)
    : QWidget(parent)
    , binding_(std::move(shortcut))
    , label_(std::move(label))
    , defaultShortcut_(defaultShortcut)
    , onRecordingChange_(std::move(onRecordingChange))
{
    assertMainThread();
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // The label beside the controls while both fit, else above them.
    layout_ = new FirstThatFits;
    // The labelled form is index 0 and the stacked form index 1, so it is tried first; buttons(),
    // restoreButton() and rejectionLine() rely on this order.
    layout_->addAlternative(labelledForm());
    layout_->addAlternative(stackedForm());
    frame->addWidget(layout_);
    // Seeded from the current state, so event() acts only on real changes of activation.
    wasActive_ = isActiveWindow();
    render();
}

ShortcutRecorder::~ShortcutRecorder()
{
    // The owner resumes what it paused for the recording.
    destroying_ = true;
    // Because destroying_ is already set, finishRecording skips render() on widgets being torn
    // down. It still calls onRecordingChange_(false) if a recording was running, and does nothing
    // if none was.
    stopRecording();
}

QWidget* ShortcutRecorder::labelledForm()
{
    auto* form = new QWidget;
    auto* row = new QHBoxLayout(form);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kLabelSpacing);
    QLabel* title = newTitle();
    FirstThatFits* group = controlsGroup(Qt::AlignTrailing);
    // The label level with the middle of the buttons' first line.
    const int buttonHeight = controls_.back().buttons.front()->sizeHint().height();
    title->setContentsMargins(0, std::max(0, (buttonHeight - title->sizeHint().height()) / 2), 0, 0);
    row->addWidget(title, 0, Qt::AlignTop);
    // The controls at the trailing edge, and under them the rejection line across all the room
    // the label leaves.
    auto* column = new QVBoxLayout;
    column->setSpacing(kRejectionSpacing);
    column->addWidget(group, 0, Qt::AlignTrailing);
    column->addWidget(newRejectionLine(Qt::AlignTrailing));
    row->addLayout(column, 1);
    return form;
}

QWidget* ShortcutRecorder::stackedForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kStackedSpacing);
    column->addWidget(newTitle());
    auto* controls = new QVBoxLayout;
    controls->setSpacing(kRejectionSpacing);
    controls->addWidget(controlsGroup(Qt::AlignLeading), 0, Qt::AlignLeading);
    controls->addWidget(newRejectionLine(Qt::AlignLeading));
    column->addLayout(controls);
    return form;
}

FirstThatFits* ShortcutRecorder::controlsGroup(Qt::Alignment alignment)
{
    // Each alternative gets widgets of its own, because a widget sits in one layout only.
    // makeButtons runs twice, so buttons[0] is the row's and buttons[1] the column's; the restore
    // buttons follow the same order.
    Controls controls{new FirstThatFits, {}, {}};
    const auto makeButtons = [this, &controls] {
        ShortcutRecorderButtons::Actions actions;
        actions.onToggle = [this] { toggleRecording(); };
        actions.onActivateKey = [this] { return activateFromKeyboard(); };
        actions.onClear = [this] { clearShortcut(); };
        auto* buttons = new ShortcutRecorderButtons(label_, std::move(actions));
        controls.buttons.push_back(buttons);
        return buttons;
    };
    const auto makeRestore = [this, &controls]() -> QWidget* {
        // Without a default there are no restore buttons, so restoreButtons stays empty.
        if (!defaultShortcut_)
            return nullptr;
        auto* restore = new RestoreDefaultShortcutButton(*defaultShortcut_, [this] { restoreDefault(); });
        controls.restoreButtons.push_back(restore);
        return restore;
    };

    // Side by side while they fit, else one above the other.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kRecorderRowSpacing);
    // With trailing alignment the stretch goes before the buttons and pushes them to the trailing
    // edge; otherwise it goes after them.
    if (alignment & Qt::AlignTrailing)
        rowLayout->addStretch(1);
    rowLayout->addWidget(makeButtons(), 0, Qt::AlignVCenter);
    if (QWidget* restore = makeRestore())
        rowLayout->addWidget(restore, 0, Qt::AlignVCenter);
    if (!(alignment & Qt::AlignTrailing))
        rowLayout->addStretch(1);
    controls.choice->addAlternative(row);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(kColumnSpacing);
    columnLayout->addWidget(makeButtons(), 0, alignment);
    if (QWidget* restore = makeRestore())
        columnLayout->addWidget(restore, 0, alignment);
    controls.choice->addAlternative(column);

    // Pushed after both alternatives are built. The constructor builds the labelled form first, so
    // controls_[0] is its group and controls_[1] the stacked form's.
    controls_.push_back(controls);
    return controls.choice;
}

QLabel* ShortcutRecorder::newRejectionLine(Qt::Alignment alignment)
{
    auto* line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setAlignment(alignment | Qt::AlignTop);
    line->setFont(SettingsForm::captionFont(line->font()));
    line->setForegroundRole(QPalette::PlaceholderText);
    // The line takes the width it is given rather than widening the control it sits under.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->hide();
    // One line per form, in the same order as controls_.
    rejectionLines_.push_back(line);
    return line;
}

QLabel* ShortcutRecorder::newTitle()
{
    auto* title = new QLabel(label_);
    title->setTextFormat(Qt::PlainText);
    // The toggle carries the label for a screen reader.
    SettingsAccessibility::hide(title);
    return title;
}

std::optional<HotKeyShortcut> ShortcutRecorder::current() const
{
    // A binding without a getter reads as no shortcut, and one without a setter drops every write.
    return binding_.get ? binding_.get() : std::nullopt;
}

void ShortcutRecorder::write(const std::optional<HotKeyShortcut>& shortcut)
{
    if (binding_.set)
        binding_.set(shortcut);
}

void ShortcutRecorder::startRecording()
{
    assertMainThread();
    if (isRecording_)
        return;
    // A rejection left from an earlier attempt is cleared when a new recording starts.
    rejection_.reset();
    isRecording_ = true;
    render();
    if (onRecordingChange_)
        onRecordingChange_(true);
    // monitor_ feeds key events to handleKeyDown until finishRecording stops it.
    monitor_.start([this](const QKeyEvent& event) { return handleKeyDown(event); });
    announce(localized(QT_TRANSLATE_NOOP("Quillfern",
                                         "Recording shortcut. Type a key combination. Press Escape to cancel or Delete to clear.")));
}

void ShortcutRecorder::finishRecording(const std::optional<QString>& message, const std::function<void()>& apply)
{
    assertMainThread();
    // Returns at once when idle, so the calls from the destructor, hideEvent and window
    // deactivation do nothing when no recording is running.
    if (!isRecording_)
        return;
    monitor_.stop();
    isRecording_ = false;
    rejection_.reset();
    // The first render shows the ended state before the owner and apply run. The second render,
    // after apply, shows whatever apply wrote.
    if (!destroying_)
        render();
    // The owner resumes the hot keys before a new shortcut is written.
    if (onRecordingChange_)
        onRecordingChange_(false);
    if (apply)
        apply();
    if (message)
        announce(*message);
    if (!destroying_)
        render();
}

void ShortcutRecorder::stopRecording()
{
    // No message and nothing applied: the recording ends silently and the stored shortcut stays as
    // it was.
    finishRecording(std::nullopt, {});
}

void ShortcutRecorder::toggleRecording()
{
    // Toggling during a recording cancels it aloud and keeps the old shortcut, since nothing is
    // applied.
    if (isRecording_)
        finishRecording(canceledAnnouncement(), {});
    else
        startRecording();
}

bool ShortcutRecorder::activateFromKeyboard()
{
    // Returns whether this call started a recording; false while one is already running.
    if (isRecording_)
        return false;
    startRecording();
    return true;
}

void ShortcutRecorder::clearShortcut()
{
    assertMainThread();
    // The write and the announcement happen even when no shortcut was set.
    write(std::nullopt);
    announce(clearedAnnouncement());
    render();
}

void ShortcutRecorder::restoreDefault()
{
    assertMainThread();
    if (!defaultShortcut_)
        return;
    // After this write current() equals the default, so render() hides the restore buttons.
    write(defaultShortcut_);
    render();
}

void ShortcutRecorder::windowStateChanged(bool, bool isActive)
{
    // Only losing activation matters here; regaining it starts nothing.
    if (!isActive)
        finishRecording(canceledAnnouncement(), {});
}

QString ShortcutRecorder::buttonTitle() const
{
    if (isRecording_)
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Type shortcut…"));
    if (const auto shortcut = current())
        return shortcut->displayString();
    return localized(QT_TRANSLATE_NOOP("Quillfern", "None"));
}

QString ShortcutRecorder::accessibilityValue() const
{
    if (isRecording_)
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Recording"));
    if (const auto shortcut = current())
        return HotKeyShortcut::spelledOutDescription(shortcut->keyCode, shortcut->modifiers);
    return localized(QT_TRANSLATE_NOOP("Quillfern", "None"));
}

bool ShortcutRecorder::showsRestoreDefault() const
{
    // Example: with a default of Ctrl+Shift+R, the button shows while the shortcut is none or
    // Ctrl+Alt+R, and hides at Ctrl+Shift+R or during a recording.
    if (!defaultShortcut_ || isRecording_)
        return false;
    const auto shortcut = current();
    return !shortcut || *shortcut != *defaultShortcut_;
}

void ShortcutRecorder::refresh()
{
    render();
}

void ShortcutRecorder::render()
{
    const QString title = buttonTitle();
    const QString value = accessibilityValue();
    // Clear is offered only when idle and a shortcut is set.
    const bool showsClear = !isRecording_ && current().has_value();
    const bool showsRestore = showsRestoreDefault();
    for (const Controls& controls : controls_) {
        for (ShortcutRecorderButtons* buttons : controls.buttons)
            buttons->setState(title, isRecording_, value, showsClear);
        for (RestoreDefaultShortcutButton* restore : controls.restoreButtons)
            SettingsForm::setRowShown(restore, showsRestore);
    }
    for (QLabel* line : rejectionLines_) {
        // Both forms' lines get the same text, and are hidden while there is no rejection.
        line->setText(rejection_.value_or(QString()));
        SettingsForm::setRowShown(line, rejection_.has_value());
    }
    // The forms not shown now are measured again too: a hidden form's layout tells nobody that its
    // size changed, and the choice between forms is made from their sizes.
    for (const Controls& controls : controls_)
        controls.choice->updateGeometry();
    layout_->updateGeometry();
}

ShortcutRecorderButtons* ShortcutRecorder::buttons() const
{
    // An index of 1 picks the stacked form's or the column's entry; any other index, including -1
    // before a choice is made, picks entry 0.
    const Controls& controls = controls_[layout_->currentIndex() == 1 ? 1 : 0];
    return controls.buttons[controls.choice->currentIndex() == 1 ? 1 : 0];
}

RestoreDefaultShortcutButton* ShortcutRecorder::restoreButton() const
{
    const Controls& controls = controls_[layout_->currentIndex() == 1 ? 1 : 0];
    // Empty when there is no default shortcut, so callers get null.
    if (controls.restoreButtons.empty())
        return nullptr;
    return controls.restoreButtons[controls.choice->currentIndex() == 1 ? 1 : 0];
}

QLabel* ShortcutRecorder::rejectionLine() const
{
    return rejectionLines_[layout_->currentIndex() == 1 ? 1 : 0];
}

bool ShortcutRecorder::event(QEvent* event)
{
    // A window's activation reaches each of its visible widgets.
    if (event->type() == QEvent::WindowActivate && !wasActive_) {
        // wasActive_ lets a repeated activation or deactivation event report nothing twice.
        wasActive_ = true;
        windowStateChanged(false, true);
    } else if (event->type() == QEvent::WindowDeactivate && wasActive_) {
        wasActive_ = false;
        // A window that closes loses its activation just before it hides, and a hidden control
        // stops without a word; the change is told on the next turn, to a control still shown.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again on the next turn: if the window was activated again, or the widget
                // was hidden, in between, nothing is cancelled.
                if (!wasActive_ && isVisible())
                    windowStateChanged(true, false);
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    // Runs after the base handler; stopRecording does nothing when no recording is running.
    QWidget::hideEvent(event);
    // Another tab, or the window closed: recording ends without a word.
    stopRecording();
}

} // namespace quillfern
