/*
 * Keeps one application activation for the process: a test-installed one when set, otherwise a
 * live one built on first use. The policy shorthands and the loan go through it, so an installed
 * recorder sees every switch they make.
 */
#include "platform/ActivationPolicy.h"

#include "platform/ApplicationWindowRegistry.h"
#include "platform/LiveApplicationActivation.h"
#include "platform/MainThread.h"

#include <utility>

namespace quillfern {

namespace {

ApplicationActivation*& installedActivation()
{
    // Null means the live activation is in use; only setApplicationActivation changes it.
    static ApplicationActivation* installed = nullptr;
    return installed;
}

} // namespace

ApplicationActivation& applicationActivation()
{
    assertMainThread();
    static LiveApplicationActivation live(nullptr);
    ApplicationActivation* installed = installedActivation();
    return installed ? *installed : live;
}

ApplicationActivation* setApplicationActivation(ApplicationActivation* activation)
{
    assertMainThread();
    return std::exchange(installedActivation(), activation);
}

ActivationPolicy activationPolicy()
{
    return applicationActivation().policy();
}

void setActivationPolicy(ActivationPolicy policy)
{
    applicationActivation().set(policy);
}

void ActivationPolicyLoan::raise()
{
    assertMainThread();
    // Already regular: nothing is borrowed, so a later repay leaves the policy alone.
    if (activationPolicy() == ActivationPolicy::regular)
        return;
    setActivationPolicy(ActivationPolicy::regular);
    raised_ = true;
}

void ActivationPolicyLoan::repay()
{
    assertMainThread();
    if (!raised_)
        return;
    // Cleared before switching back, so a second repay in a row does nothing.
    raised_ = false;
    if (!hasVisibleApplicationWindow())
        setActivationPolicy(ActivationPolicy::accessory);
}

} // namespace quillfern
