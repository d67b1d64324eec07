#pragma once

#include "platform/Announcer.h"

#include <QList>
#include <QObject>
#include <QString>

namespace quillfern {

// Records announcements instead of speaking them. While it exists it is the process's announcer;
// the one it replaced comes back when it goes.
class RecordingAnnouncer final : public Announcer {
public:
    struct Announcement {
        QString text;
        AnnouncementPriority priority;
        QObject* element;
        friend bool operator==(const Announcement&, const Announcement&) = default;
    };

    RecordingAnnouncer()
        : previous_(replaceProcessAnnouncer(this))
    {
    }
    ~RecordingAnnouncer() override { replaceProcessAnnouncer(previous_); }
    RecordingAnnouncer(const RecordingAnnouncer&) = delete;
    RecordingAnnouncer& operator=(const RecordingAnnouncer&) = delete;

    void announce(const QString& text, AnnouncementPriority priority, QObject* element) override
    {
        announcements.append(Announcement{text, priority, element});
    }

    QStringList texts() const
    {
        QStringList result;
        for (const auto& a : announcements)
            result.append(a.text);
        return result;
    }

    QList<Announcement> announcements;

private:
    Announcer* previous_;
};

} // namespace quillfern
