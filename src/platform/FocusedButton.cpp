#include "platform/FocusedButton.h"

#include "platform/MainThread.h"

#include <QAbstractButton>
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

void pressFocusedButtonOnReturn(QWidget* window, std::function<void()> fallback)
{
    assertMainThread();
    auto* action = new QAction(window);
    action->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [window, fallback = std::move(fallback)] {
        if (!pressFocusedButton(window) && fallback)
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
    new FocusDefaults(window, std::move(restingDefault));
}

} // namespace quillfern
