#include "platform/FocusedButton.h"

#include "platform/HeldKeys.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillfern {

QAbstractButton* focusedButton(const QWidget* within)
{
    assertMainThread();
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !within || (focused != within && !within->isAncestorOf(focused)))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(focused);
    return button && button->isEnabled() && button->isVisible() ? button : nullptr;
}

bool pressFocusedButton(const QWidget* within)
{
    QAbstractButton* button = focusedButton(within);
    if (!button)
        return false;
    button->click();
    return true;
}

bool focusedControlHoldsKeys(const QWidget* within)
{
    assertMainThread();
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !within || (focused != within && !within->isAncestorOf(focused)))
        return false;
    // A closed list still takes its arrows and choices from the keyboard; Return there is the
    // end of a choice, not a decision of the window's.
    return qobject_cast<QComboBox*>(focused) || qobject_cast<QAbstractItemView*>(focused)
        || qobject_cast<QAbstractSpinBox*>(focused);
}

namespace {

// Notes the key an open list or menu (a popup window) was given, until that key is let go. A list
// that closes on Return or Escape hands the same key on to its owner, where the window's shortcut
// would otherwise take it a second time, with the list already gone.
class PopupKeyWatch final : public QObject {
public:
    static PopupKeyWatch& instance()
    {
        static QPointer<PopupKeyWatch> watch;
        if (!watch) {
            watch = new PopupKeyWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return *watch;
    }

    bool took(int key) const { return key != 0 && taken_ == key; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
                taken_ = 0;
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window()->windowType() == Qt::Popup)
                taken_ = static_cast<QKeyEvent*>(event)->key();
        }
        return false;
    }

private:
    using QObject::QObject;
    int taken_ = 0;
};

} // namespace

void watchPopupKeys()
{
    assertMainThread();
    guardHeldKeys();
    PopupKeyWatch::instance();
}

bool keyHeldByPopup(int key)
{
    assertMainThread();
    if (PopupKeyWatch::instance().took(key))
        return true;
    const QPointer<QWidget> popup = QApplication::activePopupWidget();
    if (!popup)
        return false;
    const QPointer<QWidget> holder = popup->focusWidget() ? popup->focusWidget() : popup.data();
    // As the key would have come: first offered to the holder ahead of any shortcut (a list takes
    // its choice there and closes), then pressed, while the popup is still open.
    QKeyEvent offer(QEvent::ShortcutOverride, key, Qt::NoModifier);
    offer.ignore();
    QCoreApplication::sendEvent(holder, &offer);
    if (holder && popup && QApplication::activePopupWidget() == popup) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(holder, &press);
    }
    return true;
}

void pressFocusedButtonOnReturn(QWidget* window, std::function<void()> fallback)
{
    assertMainThread();
    watchPopupKeys();
    auto* action = new QAction(window);
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [window, fallback = std::move(fallback)] {
        // An open list or menu of the window holds the key: it chooses there and decides nothing here.
        if (keyHeldByPopup(Qt::Key_Return))
            return;
        if (pressFocusedButton(window) || focusedControlHoldsKeys(window))
            return;
        if (fallback)
            fallback();
    });
    window->addAction(action);
}

namespace {

// Lives as a child of the window it serves; buttons it filters are that window's own.
class FocusDefaults final : public QObject {
public:
    FocusDefaults(QWidget* window, std::function<QPushButton*()> restingDefault)
        : QObject(window)
        , window_(window)
        , restingDefault_(std::move(restingDefault))
    {
        // On a later turn: the focus also moves while widgets are being destroyed (a pane replaced),
        // when the window's children must not be walked.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // Return reaches a button as soon as it has the focus.
            auto* button = qobject_cast<QAbstractButton*>(now);
            if (button && window_ && window_->isAncestorOf(button))
                button->installEventFilter(this);
            if (std::exchange(pending_, true))
                return;
            QMetaObject::invokeMethod(this, [this] {
                pending_ = false;
                follow(QApplication::focusWidget());
            }, Qt::QueuedConnection);
        });
        follow(QApplication::focusWidget());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat())
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || button != focusedButton(window_))
            return false;
        button->click();
        return true;
    }

private:
    void follow(QWidget* now)
    {
        if (!window_)
            return;
        QAbstractButton* focused = focusedButton(window_);
        QPushButton* wearer = qobject_cast<QPushButton*>(focused);
        if (!focused && restingDefault_)
            wearer = restingDefault_();
        // Another window's focus leaves this one's frame where it was.
        if (now && !window_->isAncestorOf(now) && now != window_)
            return;
        for (QPushButton* button : window_->findChildren<QPushButton*>()) {
            if (button->window() == window_->window())
                button->setDefault(button == wearer);
        }
    }

    QPointer<QWidget> window_;
    std::function<QPushButton*()> restingDefault_;
    bool pending_ = false;
};

} // namespace

void defaultFollowsFocus(QWidget* window, std::function<QPushButton*()> restingDefault)
{
    assertMainThread();
    guardHeldKeys();
    new FocusDefaults(window, std::move(restingDefault));
}

namespace {

bool isReturnKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

QDialog* dialogOf(const QWidget* widget)
{
    return widget ? qobject_cast<QDialog*>(widget->window()) : nullptr;
}

// A dialog's own handling of Return presses its default button whatever has the focus, unless the
// focused control takes the key first, which a push button does and a tool button or a check box
// does not. This takes the key at the focused button itself: its event filters run after the
// application's, so a held key's repeats are dropped before they reach it.
class DialogButtonKeys final : public QObject {
public:
    static void install()
    {
        static QPointer<DialogButtonKeys> keys;
        if (!keys)
            keys = new DialogButtonKeys(qApp);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isReturnKey(*key) || key->isAutoRepeat())
            return false;
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            // On its way to the dialog's default: the frame may still be off from a button that had
            // the focus a moment ago, and the dialog presses only the button that wears it.
            follow(dialog);
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        QDialog* dialog = dialogOf(button);
        if (!dialog || button != focusedButton(dialog))
            return false;
        button->click();
        return true;
    }

private:
    explicit DialogButtonKeys(QObject* parent)
        : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            QDialog* dialog = dialogOf(now);
            if (!dialog)
                return;
            // Return reaches a button, and the dialog, as soon as the focus is there.
            dialog->installEventFilter(this);
            if (qobject_cast<QAbstractButton*>(now))
                now->installEventFilter(this);
            // On a later turn: the focus also moves while a dialog's widgets are being destroyed.
            if (std::exchange(pending_, true))
                return;
            QMetaObject::invokeMethod(this, [this] {
                pending_ = false;
                follow(dialogOf(QApplication::focusWidget()));
            }, Qt::QueuedConnection);
        });
    }

    // Qt keeps a dialog's default (the button that wears the frame when the focus is on no button)
    // through every setDefault(false): only the frame is taken off here, and put back on the same
    // button.
    void follow(QDialog* dialog)
    {
        if (!dialog)
            return;
        std::erase_if(hidden_, [](const Hidden& hidden) { return !hidden.dialog || !hidden.button; });
        const auto hiddenIn = std::find_if(hidden_.begin(), hidden_.end(), [dialog](const Hidden& hidden) { return hidden.dialog == dialog; });
        QAbstractButton* focused = focusedButton(dialog);
        auto* push = qobject_cast<QPushButton*>(focused);
        const QList<QPushButton*> pushButtons = dialog->findChildren<QPushButton*>();
        if (focused && !(push && push->autoDefault())) {
            for (QPushButton* button : pushButtons) {
                if (button->window() != dialog || !button->isDefault() || button == focused)
                    continue;
                if (hiddenIn == hidden_.end())
                    hidden_.push_back({dialog, button});
                button->setDefault(false);
            }
            return;
        }
        if (hiddenIn == hidden_.end())
            return;
        // A focused push button wears the frame itself (Qt gives it when the focus comes in).
        const QPointer<QPushButton> resting = hiddenIn->button;
        hidden_.erase(hiddenIn);
        if (focused)
            return;
        const bool worn = std::any_of(pushButtons.begin(), pushButtons.end(), [dialog](const QPushButton* button) {
            return button->window() == dialog && button->isDefault();
        });
        if (!worn && resting)
            resting->setDefault(true);
    }

    struct Hidden {
        QPointer<QDialog> dialog;
        QPointer<QPushButton> button;
    };
    std::vector<Hidden> hidden_;
    bool pending_ = false;
};

} // namespace

void focusedButtonTakesReturnInDialogs()
{
    assertMainThread();
    guardHeldKeys();
    DialogButtonKeys::install();
}

} // namespace quillfern
