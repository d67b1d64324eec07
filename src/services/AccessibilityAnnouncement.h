#pragma once

#include "platform/Announcer.h"

#include <QString>

class QObject;

namespace quillfern {

// Posts a spoken announcement for `element`, or for the application object when none is given.
// An empty text posts nothing; without an application object nothing happens. Main thread only.
void postAccessibilityAnnouncement(const QString& text, AnnouncementPriority priority, QObject* element = nullptr);

} // namespace quillfern
