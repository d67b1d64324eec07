/*
 * Tests that postAccessibilityAnnouncement hands its text, priority and element to whichever
 * announcer is current, and that RecordingAnnouncer instances nest. While it lives, a
 * RecordingAnnouncer replaces the process announcer and collects each posted announcement.
 * Clearing its list between cases lets one recorder serve the whole table. The second test checks
 * the stack-like order: the inner recorder replaces the outer one, and each puts back the
 * announcer it replaced when it is destroyed.
 */
#include "services/AccessibilityAnnouncement.h"

#include "support/RecordingAnnouncer.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(AccessibilityAnnouncementTest, PostsTextPriorityAndElement)
{
    RecordingAnnouncer recorder;
    QObject element;
    struct Case {
        QString text;
        AnnouncementPriority priority;
        QObject* element;
        bool posted;
    };
    // Only empty text, null or "", is dropped, whatever the priority or element. A lone space
    // still counts as text and is posted.
    const Case cases[] = {
        {QString(), AnnouncementPriority::high, nullptr, false},
        {QStringLiteral(""), AnnouncementPriority::low, &element, false},
        {QStringLiteral(" "), AnnouncementPriority::low, nullptr, true},
        {QStringLiteral("Screenshot kept."), AnnouncementPriority::low, nullptr, true},
        {QStringLiteral("Couldn’t Move to Trash"), AnnouncementPriority::high, &element, true},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's text, since the table has no name field.
        SCOPED_TRACE(c.text.toStdString());
        recorder.announcements.clear();
        postAccessibilityAnnouncement(c.text, c.priority, c.element);
        if (!c.posted) {
            EXPECT_TRUE(recorder.announcements.isEmpty());
            continue;
        }
        ASSERT_EQ(recorder.announcements.size(), 1);
        const auto& posted = recorder.announcements.front();
        EXPECT_EQ(posted.text, c.text);
        EXPECT_EQ(posted.priority, c.priority);
        // Without an element the application object announces.
        EXPECT_EQ(posted.element, c.element ? c.element : QCoreApplication::instance());
    }
}

TEST(AccessibilityAnnouncementTest, RecordersNestAndPutBackTheAnnouncerTheyReplaced)
{
    // Kept so the test can show the process announcer is the same object once both recorders are
    // gone.
    Announcer* live = &processAnnouncer();
    {
        RecordingAnnouncer outer;
        {
            RecordingAnnouncer inner;
            postAccessibilityAnnouncement(QStringLiteral("inner"), AnnouncementPriority::low);
            EXPECT_EQ(inner.texts(), QStringList{QStringLiteral("inner")});
        }
        postAccessibilityAnnouncement(QStringLiteral("outer"), AnnouncementPriority::low);
        EXPECT_EQ(outer.texts(), QStringList{QStringLiteral("outer")});
    }
    EXPECT_EQ(&processAnnouncer(), live);
}

} // namespace
} // namespace quillfern
