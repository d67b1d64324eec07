/*
 * Tracks the program's own top-level windows in the order they were last activated, and makes the
 * program regular when one is first shown. A registration object, a child of each window, filters
 * its events. Its first Show adds the window and posts a main-loop turn that sets the policy and
 * activates the window; each WindowActivate moves the window to the end of the list, where
 * frontWindow looks first. Entries are guarded pointers, so destroyed windows drop out of what the
 * registry returns.
 */
#include "platform/ApplicationWindowRegistry.h"

#include "platform/ActivationPolicy.h"
#include "platform/MainLoop.h"
#include "platform/MainThread.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace quillfern {

// Only framed windows and dialogs that accept focus count; frameless or focusless windows are left
// out.
bool isApplicationWindowKind(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    const Qt::WindowFlags flags = window.windowFlags();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog)
        && !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

bool ApplicationWindowRegistry::add(QWidget* window)
{
    assertMainThread();
    if (!window || !isApplicationWindowKind(*window))
        return false;
    // Entries whose window has been destroyed are pruned on each add, and a window already known
    // is not added twice.
    std::erase_if(windows_, [](const QPointer<QWidget>& known) { return known.isNull(); });
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
        windows_.emplace_back(window);
    return true;
}

bool ApplicationWindowRegistry::contains(const QWidget* window) const
{
    assertMainThread();
    return window && std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

QList<QWidget*> ApplicationWindowRegistry::windows() const
{
    assertMainThread();
    QList<QWidget*> result;
    for (const QPointer<QWidget>& window : windows_) {
        if (window)
            result.append(window.data());
    }
    return result;
}

QWidget* ApplicationWindowRegistry::frontWindow() const
{
    assertMainThread();
    // Walks back from the most recently activated entry to the first visible window.
    const auto front = std::find_if(windows_.rbegin(), windows_.rend(),
                                    [](const QPointer<QWidget>& window) { return window && window->isVisible(); });
    return front == windows_.rend() ? nullptr : front->data();
}

void ApplicationWindowRegistry::noteActivated(QWidget* window)
{
    assertMainThread();
    const auto known = std::find(windows_.begin(), windows_.end(), window);
    if (known == windows_.end())
        return;
    // Moving the entry to the end keeps the list ordered from least to most recently activated:
    // with [A, B, C], activating A gives [B, C, A].
    std::rotate(known, known + 1, windows_.end());
}

ApplicationWindowRegistry& applicationWindowRegistry()
{
    static ApplicationWindowRegistry registry;
    return registry;
}

bool hasVisibleApplicationWindow()
{
    const QList<QWidget*> windows = applicationWindowRegistry().windows();
    // A minimised window stays visible to Qt; a hidden one keeps its minimised state, so that state
    // alone says nothing.
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) { return window->isVisible(); });
}

ApplicationWindowRegistration* ApplicationWindowRegistration::attach(QWidget* window, MainLoop& loop)
{
    assertMainThread();
    return new ApplicationWindowRegistration(window, loop);
}

ApplicationWindowRegistration::ApplicationWindowRegistration(QWidget* window, MainLoop& loop)
    : QObject(window)
    , window_(window)
    , loop_(loop)
{
    window->installEventFilter(this);
}

bool ApplicationWindowRegistration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        // Only the first Show registers; showing a hidden window again keeps its place and posts
        // no second activation.
        if (event->type() == QEvent::Show && !shownOnce_) {
            shownOnce_ = true;
            registerWindow();
        } else if (event->type() == QEvent::WindowActivate) {
            applicationWindowRegistry().noteActivated(window_);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationWindowRegistration::registerWindow()
{
    // A window of another kind is not registered and does not change the policy.
    if (!applicationWindowRegistry().add(window_))
        return;
    const QPointer<QWidget> window(window_);
    loop_.post([window] {
        // Closed again before this turn: it stays closed.
        if (!window || !isApplicationWindowKind(*window) || !window->isVisible())
            return;
        applicationActivation().set(ActivationPolicy::regular);
        // A window the program opened by itself (at launch) asks for focus as the launch did.
        if (window->property(kUnrequestedActivationProperty).toBool())
            applicationActivation().activateUnrequested(window);
        else
            applicationActivation().activate(window);
    });
}

} // namespace quillfern
