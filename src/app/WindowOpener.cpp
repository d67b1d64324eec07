/*
 * Opens, prepares and activates the program's windows, each held in a weak QPointer slot: three
 * slots indexed by ApplicationWindow and one for Settings. Every path goes through ensureMade,
 * which calls the factory only while the slot is empty, marks the new window to delete itself on
 * close, sizes the Inbox and attaches its registration to the loop. openWith then un-minimises,
 * shows and raises it, and activate adds the activation policy and the request kind on top. Every
 * opening entry point asserts the main thread.
 */
#include "app/WindowOpener.h"

#include "platform/ActivationPolicy.h"
#include "platform/ApplicationWindowRegistry.h"
#include "platform/MainThread.h"

namespace quillfern {

WindowOpener::WindowOpener(Factories factories, MainLoop& loop, QObject* parent)
    : QObject(parent)
    , factories_(std::move(factories))
    , loop_(loop)
{
}

QWidget* WindowOpener::open(ApplicationWindow window)
{
    assertMainThread();
    // Only the Inbox gets a starting size; an invalid QSize tells ensureMade to keep whatever size
    // the factory gave.
    const QSize initialSize = window == ApplicationWindow::inbox ? kInboxSize : QSize();
    return openWith(slot(window), factory(window), initialSize);
}

QWidget* WindowOpener::prepare(ApplicationWindow window)
{
    assertMainThread();
    const QSize initialSize = window == ApplicationWindow::inbox ? kInboxSize : QSize();
    // Like open but without showing: a window already made, hidden or not, comes back untouched.
    return ensureMade(slot(window), factory(window), initialSize);
}

QWidget* WindowOpener::openSettings()
{
    assertMainThread();
    return openWith(settings_, factories_.settings, QSize());
}

void WindowOpener::openApplicationWindow(ApplicationWindow window, Request request)
{
    assertMainThread();
    activate(open(window), request);
}

void WindowOpener::openSettingsWindow()
{
    assertMainThread();
    activate(openSettings());
}

QWidget* WindowOpener::window(ApplicationWindow window) const
{
    // A closed window reads as null here, since WA_DeleteOnClose deleted it and its QPointer
    // cleared itself.
    return windows_.at(static_cast<std::size_t>(window));
}

QWidget* WindowOpener::ensureMade(QPointer<QWidget>& slot, const Factory& factory, QSize initialSize)
{
    // A null or missing factory result leaves the slot empty and returns null, so a later call
    // tries the factory again.
    if (!slot) {
        QWidget* window = factory ? factory() : nullptr;
        if (!window)
            return nullptr;
        // Made on opening, gone on closing: the next opening starts afresh.
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (initialSize.isValid())
            window->resize(initialSize);
        // Attached once per window, when it is made, not on each show.
        ApplicationWindowRegistration::attach(window, loop_);
        slot = window;
    }
    return slot;
}

QWidget* WindowOpener::openWith(QPointer<QWidget>& slot, const Factory& factory, QSize initialSize)
{
    QWidget* window = ensureMade(slot, factory, initialSize);
    if (!window)
        return nullptr;
    // Clears only the minimised bit, so any other state bits, such as maximised, are kept.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    return window;
}

QPointer<QWidget>& WindowOpener::slot(ApplicationWindow window)
{
    return windows_.at(static_cast<std::size_t>(window));
}

const WindowOpener::Factory& WindowOpener::factory(ApplicationWindow window) const
{
    // The Inbox falls through to the return after the switch, so any value outside the listed
    // cases also gets the Inbox factory.
    switch (window) {
    case ApplicationWindow::about:
        return factories_.about;
    case ApplicationWindow::welcome:
        return factories_.welcome;
    case ApplicationWindow::inbox:
        break;
    }
    return factories_.inbox;
}

void WindowOpener::activate(QWidget* window, Request request)
{
    // A window that could not be made leaves the policy as it was.
    if (!window)
        return;
    // Read again by the registration's step on the next turn.
    window->setProperty(kUnrequestedActivationProperty, request == Request::program);
    // The policy is set before either activation call, and only for a window that exists.
    applicationActivation().set(ActivationPolicy::regular);
    if (request == Request::program)
        applicationActivation().activateUnrequested(window);
    else
        applicationActivation().activate(window);
}

} // namespace quillfern
