/*
 * Reads the live appearance: transparency reduced without a compositing manager, contrast never
 * increased.
 */
#include "platform/Appearance.h"

#include "platform/WindowSystem.h"

namespace quillfern {

Appearance Appearance::live(const WindowSystem& windows)
{
    return {.reduceTransparency = !windows.hasCompositingManager(), .increaseContrast = false};
}

} // namespace quillfern
