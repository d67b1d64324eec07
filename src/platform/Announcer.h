#pragma once

#include <QString>

class QObject;

namespace quillfern {

// How urgently assistive technology should speak an announcement (the accessibility priority
// levels as integers; the medium level is not used).
enum class AnnouncementPriority : int {
    low = 10,  // confirmations of an action the person just took
    high = 90, // errors, the popup's appearance and focus, results in editors and recorders
};

// Speaks text for assistive technology on behalf of an element. Main thread only.
class Announcer {
public:
    virtual ~Announcer() = default;
    // `element` is never null: the caller passes the application object when it has no element.
    virtual void announce(const QString& text, AnnouncementPriority priority, QObject* element) = 0;
};

// Raises an accessibility alert on a small announcing object, a child of the element, whose
// accessible name is the text. The priority has no carrier in the accessibility bridge.
class LiveAnnouncer final : public Announcer {
public:
    void announce(const QString& text, AnnouncementPriority priority, QObject* element) override;
};

// The announcer the program uses: the live one unless a test has put another in its place.
Announcer& processAnnouncer();
// Puts `announcer` in place (nullptr: the live one) and returns the one it replaces.
Announcer* replaceProcessAnnouncer(Announcer* announcer);

} // namespace quillfern
