/*
 * Makes assistive technology speak a text by raising an alert on a small child object of the
 * element. A factory, installed with Qt's accessibility on first use, gives that child an
 * interface whose name is the current text and whose parent is the element's interface. The
 * process announcer is the live one unless replaceProcessAnnouncer put another in its place.
 */
#include "platform/Announcer.h"

#include "platform/MainThread.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QObject>

namespace quillfern {

namespace {

// The object an announcement is raised on; its accessible name is the text being announced.
class AnnouncementObject final : public QObject {
    Q_OBJECT
public:
    explicit AnnouncementObject(QObject* parent)
        : QObject(parent)
    {
    }
    QString text;
};

class AnnouncementAccessible final : public QAccessibleObject {
public:
    explicit AnnouncementAccessible(AnnouncementObject* object)
        : QAccessibleObject(object)
    {
    }
    QAccessibleInterface* parent() const override
    {
        // The element the object was created under stands as its accessible parent, so the alert
        // is reached through that element.
        QObject* owner = object() ? object()->parent() : nullptr;
        return owner ? QAccessible::queryAccessibleInterface(owner) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        const auto* announcement = static_cast<const AnnouncementObject*>(object());
        // Only the name carries the text; every other kind of text is empty.
        return kind == QAccessible::Name && announcement ? announcement->text : QString();
    }
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
    QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* announcementFactory(const QString&, QObject* object)
{
    // Any other object gets null, so Qt looks to its other factories for it.
    if (auto* announcement = qobject_cast<AnnouncementObject*>(object))
        return new AnnouncementAccessible(announcement);
    return nullptr;
}

LiveAnnouncer liveAnnouncer;
Announcer* currentAnnouncer = nullptr;

} // namespace

void LiveAnnouncer::announce(const QString& text, AnnouncementPriority, QObject* element)
{
    assertMainThread();
    // Without an element there is nothing to hang the announcing object on, so nothing is raised.
    if (!element)
        return;
    // Installed once, on the first announcement that has an element.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    (void)factoryInstalled;
    // One announcing object per element, reused, so announcements do not pile up children.
    auto* announcement = element->findChild<AnnouncementObject*>(QString(), Qt::FindDirectChildrenOnly);
    if (!announcement)
        announcement = new AnnouncementObject(element);
    // Set before the event, so the alert reads the new text.
    announcement->text = text;
    QAccessibleEvent event(announcement, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

Announcer& processAnnouncer()
{
    return currentAnnouncer ? *currentAnnouncer : liveAnnouncer;
}

Announcer* replaceProcessAnnouncer(Announcer* announcer)
{
    Announcer* previous = currentAnnouncer;
    currentAnnouncer = announcer;
    return previous;
}

} // namespace quillfern

#include "Announcer.moc"
