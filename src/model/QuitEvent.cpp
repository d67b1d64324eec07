/*
 * Tells a quit that comes with the session ending from one the person asks for.
 */
#include "model/QuitEvent.h"

namespace quillfern {

bool isSystemQuitEvent(const std::optional<QuitEvent>& event)
{
    if (!event)
        return false;
    // Either form of the reason keyword counts; a quit event without it is the person's own.
    return event->eventClass == QuitEvent::coreEventClass && event->eventID == QuitEvent::quitEventID
        && (event->hasQuitReasonParameter || event->hasQuitReasonAttribute);
}

} // namespace quillfern
