#include "platform/ActivationPolicy.h"

#include "platform/MainThread.h"

namespace quillfern {

namespace {

ActivationPolicy& currentPolicy()
{
    static ActivationPolicy policy = ActivationPolicy::accessory;
    return policy;
}

} // namespace

ActivationPolicy activationPolicy()
{
    assertMainThread();
    return currentPolicy();
}

void setActivationPolicy(ActivationPolicy policy)
{
    assertMainThread();
    currentPolicy() = policy;
}

} // namespace quillfern
