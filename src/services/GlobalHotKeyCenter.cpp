/*
 * Keeps each registration in a map by id, holding the shortcut, its action and, while grabbed, the
 * service's reference. registerShortcut validates, refuses a chord already registered, installs
 * the single press handler on first use and grabs the key unless suspended; setSuspended releases
 * every grab or grabs them all again. Presses come back through handle, which looks the id up and
 * runs the action. The destructor releases every grab and uninstalls the handler.
 */
#include "services/GlobalHotKeyCenter.h"

#include "platform/MainThread.h"
#include "platform/X11HotKeyService.h"

namespace quillfern {
namespace {

// Only the four meaningful modifier bits take part in comparisons and grabs.
HotKeyShortcut masked(const HotKeyShortcut& shortcut)
{
    return {shortcut.keyCode, shortcut.modifiers & HotKeyShortcut::modifierMask};
}

} // namespace

GlobalHotKeyCenter::GlobalHotKeyCenter()
    : GlobalHotKeyCenter(std::make_unique<X11HotKeyService>())
{
}

GlobalHotKeyCenter::GlobalHotKeyCenter(std::unique_ptr<HotKeyService> service)
    : service_(std::move(service))
{
}

GlobalHotKeyCenter::~GlobalHotKeyCenter()
{
    assertMainThread();
    for (auto& [id, registration] : registrations_) {
        if (registration.reference)
            service_->release(*registration.reference);
        registration.reference.reset();
    }
    if (eventHandler_)
        service_->uninstall();
}

GlobalHotKeyCenter::Token GlobalHotKeyCenter::registerShortcut(const HotKeyShortcut& shortcut, std::function<void()> action)
{
    assertMainThread();
    if (const auto issue = HotKeyShortcut::issue(shortcut))
        throw GlobalHotKeyError::invalidShortcut(*issue);
    // Shortcuts differing only outside the mask count as the same chord, so the second is refused
    // as unavailable without asking the service.
    const HotKeyShortcut chord = masked(shortcut);
    for (const auto& [id, registration] : registrations_) {
        if (masked(registration.shortcut) == chord)
            throw GlobalHotKeyError::unavailable(shortcut.displayString());
    }
    // Installed even while suspended, so presses are handled as soon as a resume grabs the keys.
    installHandlerIfNeeded();

    // The id is consumed only after the grab succeeded: a throwing grab leaves nextID_ and the map
    // untouched.
    const std::uint32_t id = nextID_;
    std::optional<HotKeyReference> reference;
    if (!isSuspended_)
        reference = registerSystemHotKey(shortcut, id);
    ++nextID_;
    registrations_.emplace(id, Registration{shortcut, reference, std::move(action)});
    return Token{id};
}

void GlobalHotKeyCenter::unregister(Token token)
{
    assertMainThread();
    const auto found = registrations_.find(token.id);
    if (found == registrations_.end())
        return;
    // Copied out because the erase destroys the registration that holds it.
    const auto reference = found->second.reference;
    registrations_.erase(found);
    if (reference)
        service_->release(*reference);
}

void GlobalHotKeyCenter::setSuspended(bool suspended)
{
    assertMainThread();
    // A repeated call does nothing, so a resume only runs after a suspend.
    if (suspended == isSuspended_)
        return;
    isSuspended_ = suspended;
    std::optional<GlobalHotKeyError> firstError;
    for (auto& [id, registration] : registrations_) {
        if (suspended) {
            if (registration.reference)
                service_->release(*registration.reference);
            registration.reference.reset();
            continue;
        }
        // A failing grab does not stop the loop: the others are still grabbed, the failed one
        // stays without a reference so its presses go unhandled, and only the first error is
        // thrown once all were tried.
        try {
            registration.reference = registerSystemHotKey(registration.shortcut, id);
        } catch (const GlobalHotKeyError& error) {
            registration.reference.reset();
            if (!firstError)
                firstError = error;
        }
    }
    if (firstError)
        throw *firstError;
}

std::int32_t GlobalHotKeyCenter::handle(HotKeyID hotKeyID)
{
    assertMainThread();
    // Ids with another signature are not this program's; a registration without a reference, as
    // while suspended, is not handled either.
    if (hotKeyID.signature != signature)
        return HotKeyService::eventNotHandledStatus;
    const auto found = registrations_.find(hotKeyID.id);
    if (found == registrations_.end() || !found->second.reference)
        return HotKeyService::eventNotHandledStatus;
    // A copy: the action may unregister itself.
    const auto action = found->second.action;
    if (action)
        action();
    return HotKeyService::noError;
}

void GlobalHotKeyCenter::installHandlerIfNeeded()
{
    if (eventHandler_)
        return;
    // The callback captures this; the destructor uninstalls it.
    const std::int32_t status = service_->install([this](HotKeyID hotKeyID) { return handle(hotKeyID); });
    if (status != HotKeyService::noError)
        throw GlobalHotKeyError::handlerInstallationFailed(status);
    eventHandler_ = true;
}

HotKeyReference GlobalHotKeyCenter::registerSystemHotKey(const HotKeyShortcut& shortcut, std::uint32_t id)
{
    const HotKeyShortcut chord = masked(shortcut);
    const auto result = service_->grab(chord.keyCode, chord.x11Modifiers(), HotKeyID{signature, id});
    // An exists status means the chord is taken and is reported as unavailable; any other failure,
    // or success without a reference, becomes a registration failure carrying the status.
    if (result.status == HotKeyService::hotKeyExistsStatus)
        throw GlobalHotKeyError::unavailable(shortcut.displayString());
    if (result.status == HotKeyService::noError && result.reference)
        return *result.reference;
    throw GlobalHotKeyError::registrationFailed(shortcut.displayString(), result.status);
}

} // namespace quillfern
