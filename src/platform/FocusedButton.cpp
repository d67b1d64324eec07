#include "platform/FocusedButton.h"

#include "platform/HeldKeys.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <utility>
#include <QWidget>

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

} // namespace quillfern
