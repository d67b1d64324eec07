// Where screenshots are saved, against the watched folder: the match, the Inbox's warning, the
// change and its undo, and the periodic check.

#include "model/AppModel.h"

#include "support/ModelHarness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using Match = AppModel::ScreenshotFolderMatch;

// A started model watching `watched`, with screenshots saved to `savedTo`; folders in a real
// temporary folder, so that links and letter case are the file system's.
class AppModelScreenshotLocationTest : public ::testing::Test {
protected:
    // Every folder the cases name is made on disk. Link is a symbolic link to Desktop/Shots for
    // the through-a-link case. A failed ASSERT here ends the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        for (const char* name : {"Desktop/Shots", "Desktop/shots", "Pictures"})
            ASSERT_TRUE(QDir().mkpath(base + QLatin1Char('/') + QLatin1String(name)));
        ASSERT_TRUE(QFile::link(base + QStringLiteral("/Desktop/Shots"), base + QStringLiteral("/Link")));
    }
    // Builds a file URL under the canonical base, so expected URLs and paths are spelled as the
    // model would resolve them on disk.
    QUrl folder(const QString& name) const { return QUrl::fromLocalFile(base + QLatin1Char('/') + name); }
    // Both stores are filled before start(), so the model finds these values on its first read of
    // them.
    AppModel& started(const std::optional<QUrl>& watched, const std::optional<QUrl>& savedTo)
    {
        h.watchFolderStore->folder = watched;
        h.screenshotLocation->folder = savedTo;
        return h.start();
    }
    // Counts only the logged reads of the screenshot location. The periodic-check test clears the
    // log first, so reads made during start-up are not counted.
    int locationReads() const { return int(h.log.calls.count(QStringLiteral("screenshotLocation.currentFolder"))); }

    QTemporaryDir temporary;
    // This is declared after temporary, so the folder exists when its path is made canonical. The
    // canonical form makes expected paths such as dismissedLocationMismatchPath equal to the
    // model's, even when the temporary path itself runs through a link.
    const QString base = QDir(temporary.path()).canonicalPath();
    ModelHarness h;
};

TEST_F(AppModelScreenshotLocationTest, TheMatchComparesTheTwoFoldersOnDisk)
{
    struct Case {
        const char* name;
        std::optional<QString> watched;
        std::optional<QString> savedTo;
        Match expected;
    };
    // Each case names the two folders relative to base; nullopt means the store reports no folder.
    const Case cases[] = {
        {"no watched folder", std::nullopt, "Desktop", Match::unknown()},
        {"saved-to folder unknown", "Desktop/Shots", std::nullopt, Match::unknown()},
        {"the same folder", "Desktop/Shots", "Desktop/Shots", Match::matches()},
        {"the same folder, written otherwise", "Desktop/Shots", "Desktop/./Pictures/../Shots/", Match::matches()},
        {"the same folder through a link", "Link", "Desktop/Shots", Match::matches()},
        // Two folders on this file system, not one.
        {"names differing in letter case", "Desktop/Shots", "Desktop/shots", Match::differs(folder("Desktop/shots"))},
        {"another folder", "Desktop/Shots", "Desktop", Match::differs(folder("Desktop"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case keeps one model's state from leaking into the next.
        ModelHarness scene;
        scene.watchFolderStore->folder = c.watched ? std::optional(folder(*c.watched)) : std::nullopt;
        scene.screenshotLocation->folder = c.savedTo ? std::optional(folder(*c.savedTo)) : std::nullopt;
        const AppModel& model = scene.start();
        EXPECT_EQ(model.screenshotFolderMatch(), c.expected);
    }
    // differs carries the saved-to folder, so two mismatches with different folders are not equal.
    EXPECT_NE(Match::differs(folder("Desktop")), Match::differs(folder("Pictures")));
    EXPECT_NE(Match::unknown(), Match::matches());
}

TEST_F(AppModelScreenshotLocationTest, TheWarningShowsUntilAScreenshotArrivesOrItIsDismissedForThatFolder)
{
    // Saved to Desktop while Shots is watched, so the two differ and the warning starts out shown.
    AppModel& model = started(folder("Desktop/Shots"), folder("Desktop"));
    EXPECT_TRUE(model.showsLocationMismatch());
    EXPECT_TRUE(model.canPointMacOSAtWatchFolder());

    model.dismissLocationMismatch();
    EXPECT_FALSE(model.showsLocationMismatch());
    // The dismissal is tied to the saved-to folder's path and stored under its own preference key,
    // not as a plain flag.
    EXPECT_EQ(model.dismissedLocationMismatchPath(), base + QStringLiteral("/Desktop"));
    ASSERT_FALSE(h.preferences->writes.empty());
    EXPECT_EQ(h.preferences->writes.back().key, QStringLiteral("quillfern.dismissed-location-mismatch"));
    EXPECT_EQ(h.preferences->writes.back().value, PreferenceStore::Value(base + QStringLiteral("/Desktop")));

    // The person points the screenshot tool at Pictures: within a minute the warning is back.
    h.screenshotLocation->folder = folder("Pictures");
    // Sixty seconds brings the periodic read. The new folder is Pictures, not the dismissed
    // Desktop, so the dismissal no longer hides the warning.
    h.loop.advance(60s);
    EXPECT_EQ(model.macOSScreenshotFolder(), folder("Pictures"));
    EXPECT_TRUE(model.showsLocationMismatch());

    // Once a screenshot has arrived in the watched folder, it is not shown.
    model.setWatchFolderHasReceivedScreenshot(true);
    // A received screenshot hides the warning even though the folders still differ.
    EXPECT_FALSE(model.showsLocationMismatch());

    // Nothing to dismiss while the folders match.
    h.screenshotLocation->folder = folder("Desktop/Shots");
    // Reads the location at once rather than waiting up to a minute for the periodic check.
    model.refreshMacOSScreenshotFolder();
    // Preference writes are counted before dismissing, to show that a dismissal while the folders
    // match stores nothing.
    const auto writes = h.preferences->writes.size();
    model.dismissLocationMismatch();
    EXPECT_EQ(h.preferences->writes.size(), writes);
    EXPECT_FALSE(model.canPointMacOSAtWatchFolder());
}

TEST_F(AppModelScreenshotLocationTest, TheChangeIsCheckedByReadingItBackAndEachFailureIsToldInSettings)
{
    struct Case {
        const char* name;
        std::function<void(ModelHarness&, const QUrl& watched)> arrange;
        const char* title;
        const char* message;
        bool writes;
    };
    // The shared title for the failures that happen after permission is granted.
    const char* changeFailed = "Couldn’t Change Where Screenshots Are Saved";
    const Case cases[] = {
        {"not allowed", [](ModelHarness& m, const QUrl&) { m.screenshotLocation->canChange = false; },
         "Quillfern Can’t Change This Setting",
         "This copy of Quillfern can’t change where your screenshot tool saves screenshots. Change it in your "
         "screenshot tool’s settings instead.",
         false},
        {"watched folder away", [](ModelHarness& m, const QUrl& watched) { m.unreachableFolders.insert(watched); },
         changeFailed, "“Shots” isn’t available right now. Connect the disk it’s on, or choose another folder, then try again.",
         false},
        {"write refused", [](ModelHarness& m, const QUrl&) { m.screenshotLocation->failsToSet = true; }, changeFailed,
         "Your screenshot tool’s setting couldn’t be written, and it is unchanged. Change it in your screenshot "
         "tool’s settings instead.",
         true},
        {"written, but still saved elsewhere", [](ModelHarness& m, const QUrl&) { m.screenshotLocation->ignoresWrites = true; },
         changeFailed,
         "Your screenshot tool still doesn’t save screenshots to “Shots”. Change it in your screenshot tool’s settings "
         "instead.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness scene;
        const QUrl watched = folder("Desktop/Shots");
        scene.watchFolderStore->folder = watched;
        scene.screenshotLocation->folder = folder("Desktop");
        // raw is the setting as stored, which the model keeps as the previous value for an undo.
        scene.screenshotLocation->raw = QStringLiteral("~/Desktop");
        AppModel& model = scene.start();
        // The failure is arranged after start(), so it affects only the change and not the model's
        // first read.
        c.arrange(scene, watched);

        model.pointMacOSAtWatchFolder();

        ASSERT_TRUE(model.settingsError());
        EXPECT_EQ(model.settingsError()->title, QString::fromUtf8(c.title));
        EXPECT_EQ(model.settingsError()->message, QString::fromUtf8(c.message));
        // Not allowed and an unreachable watched folder stop before writing. A refused or ignored
        // write is attempted exactly once.
        EXPECT_EQ(scene.screenshotLocation->writes.size(), c.writes ? 1u : 0u);
        // A failed change leaves no undo record and keeps the watched folder. Its error shows only
        // in Settings, not in the prompt or the Inbox.
        EXPECT_FALSE(model.lastScreenshotLocationChange()) << "nothing to undo";
        EXPECT_EQ(model.watchFolderURL(), watched);
        EXPECT_FALSE(model.promptError());
        EXPECT_FALSE(model.inboxError());
    }
}

TEST_F(AppModelScreenshotLocationTest, AChangeThatTookEffectCanBeUndoneToThePreviousValueOrNone)
{
    // Runs once with a stored previous value and once with none, to show that an undo restores
    // either.
    for (const std::optional<QString>& previous : {std::optional<QString>(QStringLiteral("~/Desktop")), std::optional<QString>()}) {
        SCOPED_TRACE(previous.value_or(QStringLiteral("(none)")).toStdString());
        ModelHarness scene;
        const QUrl watched = folder("Desktop/Shots");
        scene.watchFolderStore->folder = watched;
        scene.screenshotLocation->folder = folder("Desktop");
        scene.screenshotLocation->raw = previous;
        AppModel& model = scene.start();

        model.pointMacOSAtWatchFolder();
        EXPECT_FALSE(model.settingsError());
        // The value written is the watched folder's local path, not its URL.
        EXPECT_EQ(scene.screenshotLocation->writes, (std::vector<std::optional<QString>>{watched.toLocalFile()}));
        EXPECT_EQ(model.screenshotFolderMatch(), Match::matches());
        // The record pairs the folder now set with the raw value it replaced, nullopt included.
        EXPECT_EQ(model.lastScreenshotLocationChange(), (ScreenshotLocationChange{watched, previous}));

        // The undo fails first: the change stays, to be tried again.
        scene.screenshotLocation->failsToSet = true;
        // The first undo is made to fail by refusing the write.
        model.undoScreenshotLocationChange();
        ASSERT_TRUE(model.settingsError());
        EXPECT_EQ(model.settingsError()->title, QStringLiteral("Couldn’t Undo the Change"));
        EXPECT_EQ(model.settingsError()->message,
                  QStringLiteral("Your screenshot tool still saves screenshots to the folder Quillfern chose. Change it "
                                 "back in your screenshot tool’s settings."));
        EXPECT_TRUE(model.lastScreenshotLocationChange());

        scene.screenshotLocation->failsToSet = false;
        // With writes allowed again, the same undo record is retried.
        model.undoScreenshotLocationChange();
        EXPECT_EQ(scene.screenshotLocation->writes.back(), previous) << "none removes the setting";
        EXPECT_EQ(scene.screenshotLocation->raw, previous);
        EXPECT_FALSE(model.lastScreenshotLocationChange());
        // After the undo, the model's view of the folder is Desktop again.
        EXPECT_EQ(model.macOSScreenshotFolder(), folder("Desktop"));
        // Nothing left to undo.
        const auto writes = scene.screenshotLocation->writes.size();
        // A third undo finds no record and writes nothing.
        model.undoScreenshotLocationChange();
        EXPECT_EQ(scene.screenshotLocation->writes.size(), writes);
    }

    // Without a watched folder there is nothing to point at, and nothing is said.
    AppModel& model = started(std::nullopt, folder("Desktop"));
    model.pointMacOSAtWatchFolder();
    EXPECT_TRUE(h.screenshotLocation->writes.empty());
    EXPECT_FALSE(model.settingsError());
}

TEST_F(AppModelScreenshotLocationTest, ThePeriodicCheckReadsEveryMinuteAndEndsWithoutAFolderOrWhenCancelled)
{
    AppModel& model = started(folder("Desktop/Shots"), folder("Desktop"));
    // The check task exists from start() because a folder is watched.
    ASSERT_TRUE(model.locationCheckTask());
    h.log.calls.clear();
    // The first read comes only at the full minute: none at 59 s, one at 60 s.
    h.loop.advance(59s);
    EXPECT_EQ(locationReads(), 0);
    h.loop.advance(1s);
    EXPECT_EQ(locationReads(), 1);
    // Two more minutes give two more reads, making three.
    h.loop.advance(120s);
    EXPECT_EQ(locationReads(), 3);

    // No folder watched: the check ends at its next wake, without a read.
    model.openWatchFolder(std::nullopt);
    h.loop.advance(60s);
    EXPECT_EQ(locationReads(), 3);
    // Once the task has ended, no timer is left in the loop, so further time brings no reads.
    EXPECT_FALSE(model.locationCheckTask());
    h.loop.advance(600s);
    EXPECT_EQ(locationReads(), 3);
    EXPECT_EQ(h.loop.liveTimerCount(), 0);

    // A new check, cancelled between two reads, reads no more.
    model.openWatchFolder(folder("Desktop/Shots"));
    // updateLocationCheck is called to start the new task after the folder is watched again.
    model.updateLocationCheck();
    ASSERT_TRUE(model.locationCheckTask());
    h.loop.advance(60s);
    EXPECT_EQ(locationReads(), 4);
    // Cancelling between two reads: the read at 60 s made four, and no later one follows.
    model.locationCheckTask()->cancel();
    h.loop.advance(600s);
    EXPECT_EQ(locationReads(), 4);
}

} // namespace
} // namespace quillfern
