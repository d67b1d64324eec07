/*
 * Hands a non-empty announcement to the process's announcer, attributed to the given element or
 * else to the application object.
 */
#include "services/AccessibilityAnnouncement.h"

#include "platform/MainThread.h"

#include <QCoreApplication>

namespace quillfern {

void postAccessibilityAnnouncement(const QString& text, AnnouncementPriority priority, QObject* element)
{
    if (text.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    assertMainThread();
    processAnnouncer().announce(text, priority, element ? element : app);
}

} // namespace quillfern
