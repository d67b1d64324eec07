// Which files the watcher reports, on real files in a temporary folder. Scans are triggered by a
// driven event source and run on a manual loop; the probes for cloud placeholders are fakes.

#include "watcher/ScreenshotInboxMonitor.h"
#include "support/BlockingGuard.h"
#include "support/FakeFolderEventSource.h"
#include "support/ImageEndingFixtures.h"
#include "support/QtPrinting.h"
#include "support/WatcherFiles.h"
#include "support/WatcherHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace quillfern;
using namespace quillfern::watchertest;
using namespace std::chrono_literals;
using Monitor = ScreenshotInboxMonitor;

namespace {

// Drives a real monitor over a temporary folder. The harness supplies the monitor, folder, clock,
// manual loop and the screenshots, arrived and statuses lists; this fixture adds fakes for the
// placeholder, sync and removal hooks.
class AcceptanceTest : public WatcherHarness<FakeFolderEventSource> {
public:
    void SetUp() override
    {
        // A fatal assertion inside setUpWatcher only returns from that helper, so this wrapper is
        // what stops SetUp from going on with a half-built watcher.
        ASSERT_NO_FATAL_FAILURE(setUpWatcher());
        // Every test relies on tagging files as screen captures, so if neither the directory nor a
        // plain file in it can be tagged, the test is skipped.
        if (!markAsScreenCapture(temporary.path()) && !markAsScreenCapture(writeProbeFile()))
            GTEST_SKIP() << "this file system takes no user attributes";
        // A file looks dataless while its local path is in the set, and downloaded once it is
        // removed.
        monitor->isDataless = [this](const QUrl& url) { return dataless.count(url.toLocalFile()) > 0; };
        // Answers with the synced field, and fails the test if any URL other than the watched
        // folder is asked about.
        monitor->isSynced = [this](const QUrl& url) {
            EXPECT_EQ(url.toLocalFile(), folder) << "only the folder is asked";
            return synced;
        };
        // Stores each callback as one entry, in the given order, so tests can check both how
        // removals were grouped and how they were ordered.
        monitor->setOnRemoval([this](const std::vector<QUrl>& urls) {
            std::vector<QString> paths;
            for (const QUrl& url : urls)
                paths.push_back(url.toLocalFile());
            removals.push_back(paths);
        });
    }

    // Used only when the temporary directory itself cannot be tagged.
    QString writeProbeFile()
    {
        const QString probe = QDir(temporary.path()).filePath(QStringLiteral("probe"));
        writeBytes(probe, "x");
        return probe;
    }

    // Plain concatenation with '/'; tests compare these strings directly with the local paths the
    // monitor reports.
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // Failures are recorded with EXPECT, so the path is still returned and the calling case goes
    // on.
    QString writeScreenshot(const QString& name, const QByteArray& bytes = pngBytes())
    {
        const QString file = path(name);
        EXPECT_TRUE(writeBytes(file, bytes));
        EXPECT_TRUE(markAsScreenCapture(file));
        return file;
    }

    // The directory is set before start. The 10 ms run lets the first scan finish, and clearing
    // statuses leaves only those caused by the test's own steps.
    void startWatching()
    {
        monitor->setDirectory(QUrl::fromLocalFile(folder));
        monitor->start();
        run(10ms);
        statuses.clear();
    }

    // A folder event, then everything it leads to within `total`.
    void changeAndRun(Duration total = 3s)
    {
        events.deliverChange();
        run(total);
    }

    // Counts both kinds of report: local screenshots and files judged to have arrived from
    // elsewhere.
    int reports() const { return int(screenshots.size() + arrived.size()); }

    std::set<QString> dataless;
    bool synced = false;
    std::vector<std::vector<QString>> removals;
};

} // namespace

TEST_F(AcceptanceTest, ANormalScreenshotIsReportedOnceOnTheFollowUp)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Names vary in extension and letter case, so each accepted spelling of PNG and JPEG is
    // covered.
    const Case cases[] = {
        {"Screenshot.png", pngBytes()},
        {"Photo.PNG", pngBytes()},
        {"Shot.jpg", imageBytes("jpeg")},
        {"Shot.JPEG", imageBytes("jpeg")},
    };
    // Watching starts before any file exists, so every case's file is written after the baseline
    // and counts as new.
    startWatching();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screenshots.clear();
        const QString file = writeScreenshot(QString::fromUtf8(c.name), c.bytes);
        events.deliverChange();
        // 50 ms lets the event's scan list the file; the file is recorded as pending but not yet
        // reported.
        run(50ms);
        EXPECT_TRUE(screenshots.empty()) << "the first sighting only records it";
        EXPECT_EQ(monitor->pendingFiles().count(file), 1u);
        // By about 150 ms after the event, a follow-up has seen the same fingerprint again, and
        // that second agreeing sighting is what reports the file.
        run(100ms);
        EXPECT_EQ(screenshots, std::vector<QString>{file});
        // A further folder event brings a full scan, which must find the file already known.
        changeAndRun(200ms);
        EXPECT_EQ(screenshots.size(), 1u) << "later scans do not report it again";
        EXPECT_TRUE(arrived.empty());
    }
    screenshots.clear();
    // Running past a minute gives the periodic scan a chance to run without any folder event.
    run(61s);
    EXPECT_TRUE(screenshots.empty()) << "nor does the periodic scan";
    EXPECT_TRUE(removals.empty());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(AcceptanceTest, FilesThatAreNeverReported)
{
    const QByteArray png = pngBytes();
    const QByteArray huge = pngClaimingSize(60000, 60000); // beyond the allocation limit
    struct Case {
        const char* name;
        std::function<QString(AcceptanceTest&)> make; // returns the path it made
        bool pendsForever;                            // listed, but never completes
    };
    // The first three are listed and followed up but never decode. The rest are dropped at listing
    // time: a hidden name, an unsupported type, a folder, a symbolic link and a name that is not
    // valid UTF-8.
    const Case cases[] = {
        {"empty PNG", [](AcceptanceTest& t) { return t.writeScreenshot("empty.png", {}); }, true},
        {"PNG beyond the allocation limit", [&](AcceptanceTest& t) { return t.writeScreenshot("huge.png", huge); }, true},
        {"HEIC this system cannot decode", [](AcceptanceTest& t) { return t.writeScreenshot("photo.heic", QByteArray(4096, 'h')); }, true},
        {"hidden file", [&](AcceptanceTest& t) { return t.writeScreenshot(".shot.png", png); }, false},
        {"other image type", [](AcceptanceTest& t) { return t.writeScreenshot("image.gif", imageBytes("gif")); }, false},
        {"folder named x.png", [](AcceptanceTest& t) {
             QDir(t.folder).mkdir(QStringLiteral("x.png"));
             return t.path(QStringLiteral("x.png"));
         }, false},
        {"symbolic link named s.png", [&](AcceptanceTest& t) {
             const QString target = QDir(t.temporary.path()).filePath(QStringLiteral("real.png"));
             writeBytes(target, png);
             markAsScreenCapture(target);
             // Only the link carries an image name inside the folder; its target is tagged and
             // lies outside the folder.
             QFile::link(target, t.path(QStringLiteral("s.png")));
             return t.path(QStringLiteral("s.png"));
         }, false},
        {"name that is not UTF-8", [&](AcceptanceTest& t) {
             // The bytes 0xFF 0xFE are not valid UTF-8, so the file is created through fopen on
             // the raw byte path instead of through QString.
             const QByteArray name = QFile::encodeName(t.folder) + "/bad\xff\xfe.png";
             FILE* raw = std::fopen(name.constData(), "wb");
             std::fwrite(png.constData(), 1, std::size_t(png.size()), raw);
             std::fclose(raw);
             return QString::fromUtf8(name);
         }, false},
    };
    startWatching();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.make(*this);
        // Four seconds covers the whole series of follow-ups, so the attempt count checked below
        // is final.
        changeAndRun(4s);
        EXPECT_EQ(reports(), 0);
        const auto& pending = monitor->pendingFiles();
        if (c.pendsForever) {
            ASSERT_EQ(pending.count(file), 1u);
            EXPECT_EQ(pending.at(file).attempts, 20) << "follow-ups end after 20 unchanged sightings";
            // An unset completeSince shows the file was never judged complete, so no grace period
            // or report could start.
            EXPECT_FALSE(pending.at(file).completeSince);
        } else {
            EXPECT_EQ(pending.count(file), 0u);
        }
        // An empty deadline means no further follow-up is scheduled once the attempts are used up.
        EXPECT_FALSE(monitor->scanDeadline()) << "no follow-up keeps running";
        // All these files are tagged, so none of them goes to the ignored table, which holds
        // untagged images.
        EXPECT_TRUE(monitor->ignoredFiles().empty());
    }
    EXPECT_TRUE(statuses.empty());
}

TEST_F(AcceptanceTest, TheBaselineIsNeverReportedButItsDeletionIs)
{
    const QString old = writeScreenshot(QStringLiteral("old.png"));
    const QString b = writeScreenshot(QStringLiteral("b.png"));
    const QString a = writeScreenshot(QStringLiteral("a.png"));
    // An hour-old modification time places these files before the baseline, so they are known but
    // never reported.
    for (const QString& file : {old, a, b})
        ASSERT_TRUE(setModified(file, clock.now().addingSeconds(-3600)));
    // Written while the baseline scan lists the folder: modified after it started.
    const QString fresh = writeScreenshot(QStringLiteral("fresh.png"));
    // Five seconds past the clock makes the file look written after the baseline scan began, so it
    // is reported even though it existed at start.
    ASSERT_TRUE(setModified(fresh, clock.now().addingSeconds(5)));

    startWatching();
    run(3s);
    EXPECT_EQ(screenshots, std::vector<QString>{fresh});
    // The baseline records every file, fresh included; this is what lets later deletions be
    // reported.
    EXPECT_EQ(monitor->knownURLs(), (QSet<QString>{old, a, b, fresh}));

    QFile::remove(old);
    changeAndRun();
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0], std::vector<QString>{old});

    QFile::remove(b);
    QFile::remove(a);
    changeAndRun();
    ASSERT_EQ(removals.size(), 2u);
    // b was removed before a, yet a single call lists a before b.
    EXPECT_EQ(removals[1], (std::vector<QString>{a, b})) << "one call, in path order";
    EXPECT_EQ(screenshots.size(), 1u);
}

TEST_F(AcceptanceTest, AGrowingFileIsReportedOnlyAfterTwoScansAgree)
{
    startWatching();
    const QByteArray png = pngBytes(400, 300);
    const QString file = path(QStringLiteral("growing.png"));
    const qsizetype pieces = 4;
    // Adding one rounds up, so four pieces cover the image. For a 1000-byte PNG, pieces of 251
    // bytes start at 0, 251, 502 and 753, and the last holds 247.
    const qsizetype piece = png.size() / pieces + 1;
    ASSERT_TRUE(writeBytes(file, png.left(piece)));
    ASSERT_TRUE(markAsScreenCapture(file));
    events.deliverChange();
    run(50ms);
    // Each append falls between follow-ups, so every follow-up sees a changed fingerprint instead
    // of a confirming one.
    for (qsizetype written = piece; written < png.size(); written += piece) {
        run(90ms);
        ASSERT_TRUE(appendBytes(file, png.mid(written, piece)));
        run(10ms); // the follow-up sees a new fingerprint and starts over
        EXPECT_TRUE(screenshots.empty());
        // A count of 1 after every append shows the entry started over rather than keeping its
        // earlier count.
        EXPECT_EQ(monitor->pendingFiles().at(file).attempts, 1);
    }
    // With no more appends, the next follow-up sees the same fingerprint twice and reports the
    // finished file.
    run(100ms);
    EXPECT_EQ(screenshots, std::vector<QString>{file});
    run(3s);
    EXPECT_EQ(screenshots.size(), 1u);
}

TEST_F(AcceptanceTest, AnUntaggedImageWaitsTwoSecondsThenIsIgnoredUntilItChanges)
{
    startWatching();
    const QString file = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(writeBytes(file, pngBytes()));
    events.deliverChange();
    // By 150 ms the untagged file has decoded and has a completeSince date, but without a capture
    // tag it is held instead of reported.
    run(150ms);
    ASSERT_EQ(monitor->pendingFiles().count(file), 1u);
    // The completion date the two-second grace period is measured from.
    const Date completed = *monitor->pendingFiles().at(file).completeSince;
    run(1800ms);
    EXPECT_EQ(monitor->pendingFiles().count(file), 1u) << "still within the grace period";
    // 150 + 1800 + 300 ms puts the clock past two seconds after completion, so the file moves from
    // pending to ignored.
    run(300ms);
    EXPECT_EQ(monitor->pendingFiles().count(file), 0u);
    ASSERT_EQ(monitor->ignoredFiles().count(file), 1u);
    EXPECT_GE(clock.now().secondsSince(completed), 2.0);
    // Ignored files get no follow-ups, so no deadline remains.
    EXPECT_FALSE(monitor->scanDeadline());
    changeAndRun(1s);
    EXPECT_EQ(monitor->ignoredFiles().count(file), 1u) << "unchanged, it stays ignored";

    // The 80 by 60 image changes the fingerprint, and a changed fingerprint is what releases an
    // ignored file.
    ASSERT_TRUE(writeBytes(file, pngBytes(80, 60)));
    events.deliverChange();
    run(50ms);
    EXPECT_EQ(monitor->ignoredFiles().count(file), 0u);
    EXPECT_EQ(monitor->pendingFiles().count(file), 1u) << "changed, it is pending again";
    EXPECT_EQ(reports(), 0);
}

TEST_F(AcceptanceTest, AnAttributeArrivingWithinTheGracePeriodStillCounts)
{
    startWatching();
    const QString file = path(QStringLiteral("late.png"));
    ASSERT_TRUE(writeBytes(file, pngBytes()));
    events.deliverChange();
    // 1150 ms is after the file first decoded but still within the two-second grace period.
    run(1150ms);
    EXPECT_TRUE(screenshots.empty());
    // No folder event follows the tagging; the next follow-up reads the tag and reports the file.
    ASSERT_TRUE(markAsScreenCapture(file));
    run(100ms);
    EXPECT_EQ(screenshots, std::vector<QString>{file});
}

TEST_F(AcceptanceTest, ImagesFromOtherAppsAreReportedWhenIncluded)
{
    // Set before start, so untagged images are reported like screenshots from the first scan on.
    monitor->setIncludesNonCaptureImages(true);
    startWatching();
    const QString file = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(writeBytes(file, pngBytes()));
    changeAndRun(200ms);
    EXPECT_EQ(screenshots, std::vector<QString>{file});
}

TEST_F(AcceptanceTest, ACompleteImageIsReportedWhateverFollowsItsEndMarker)
{
    startWatching();
    // Each fixture case supplies bytes, a name and whether the image counts as complete.
    // Incomplete ones must still be pending after four seconds.
    for (const quillfern::testing::ImageEndingCase& c : quillfern::testing::imageEndingCases()) {
        SCOPED_TRACE(c.name);
        screenshots.clear();
        const QString file = writeScreenshot(QString::fromLatin1(c.fileName), c.bytes);
        changeAndRun(4s);
        EXPECT_EQ(screenshots, c.complete ? std::vector<QString>{file} : std::vector<QString>{});
        EXPECT_EQ(monitor->pendingFiles().count(file), c.complete ? 0u : 1u);
    }
    EXPECT_TRUE(arrived.empty());
}

TEST_F(AcceptanceTest, AFifoUnderAWatchedNameStopsNothing)
{
    startWatching();
    BlockingGuard guard;
    // One appears in the folder, and one takes a pending screenshot's place between the listing
    // and the decode (the placeholder probe is asked just before it).
    ASSERT_TRUE(makeFifo(path(QStringLiteral("pipe.png"))));
    const QString swapped = writeScreenshot(QStringLiteral("swapped.png"));
    // On the first placeholder question, swaps the file for a FIFO and answers false, so the scan
    // goes on to the decode. Once the FIFO exists, the isFile check stops the swap from repeating.
    monitor->isDataless = [&swapped](const QUrl& url) {
        if (url.toLocalFile() == swapped && QFileInfo(swapped).isFile()) {
            QFile::remove(swapped);
            EXPECT_TRUE(makeFifo(swapped));
        }
        return false;
    };
    changeAndRun(1s);
    EXPECT_EQ(reports(), 0);
    EXPECT_TRUE(monitor->pendingFiles().empty()) << "a FIFO is no file of ours";

    // This file being reported shows that scanning still works after meeting both FIFOs.
    const QString shot = writeScreenshot(QStringLiteral("after.png"));
    changeAndRun(1s);
    EXPECT_EQ(screenshots, std::vector<QString>{shot});
    EXPECT_TRUE(statuses.empty());
}

TEST_F(AcceptanceTest, ACopyThatKeptItsTimesArrivedFromElsewhere)
{
    struct Case {
        const char* name;
        double age; // of the original, in seconds
        bool arrived;
    };
    const Case cases[] = {
        {"an hour-old screenshot copied in with its times kept", 3600, true},
        {"one just taken, copied in", 0, false},
    };
    startWatching();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screenshots.clear();
        arrived.clear();
        // Marked by its PNG text, which a copy keeps; the copy is a new file (born now) given the
        // original's modification time, as cp -p and rsync -t make it.
        const QString original = QDir(temporary.path()).filePath(QString::fromLatin1(c.name));
        // The tag here is PNG text passed to imageBytes rather than a file attribute, so
        // QFile::copy keeps it.
        ASSERT_TRUE(writeBytes(original, imageBytes("png", 64, 48, QStringLiteral("gnome-screenshot"))));
        ASSERT_TRUE(setModified(original, clock.now().addingSeconds(-c.age)));
        const QString copy = path(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        ASSERT_TRUE(QFile::copy(original, copy));
        // Copies the original's millisecond modification time, converted to seconds. With age 3600
        // the copy looks modified an hour before it was created, which marks it as arrived; with
        // age 0 its times agree and it is a plain screenshot.
        ASSERT_TRUE(setModified(copy, Date::fromUnixSeconds(QFileInfo(original).lastModified().toMSecsSinceEpoch() / 1000.0)));
        changeAndRun(200ms);
        EXPECT_EQ(arrived, c.arrived ? std::vector<QString>{copy} : std::vector<QString>{});
        EXPECT_EQ(screenshots, c.arrived ? std::vector<QString>{} : std::vector<QString>{copy});
    }
}

TEST_F(AcceptanceTest, TheFolderGoingAwayAndComingBackReportsNothingTwice)
{
    const QString old = writeScreenshot(QStringLiteral("old.png"));
    ASSERT_TRUE(setModified(old, clock.now().addingSeconds(-3600)));
    startWatching();
    const QString shot = writeScreenshot(QStringLiteral("shot.png"));
    changeAndRun(200ms);
    ASSERT_EQ(screenshots.size(), 1u);
    const QSet<QString> known = monitor->knownURLs();

    const QString away = folder + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(folder, away));
    // Sends an event with explicit flags instead of deliverChange. The monitor finds the folder
    // missing only because its listing fails.
    events.deliver(FolderEvents{false, true, false, false});
    run(1s);
    // One notFound status, though the loop runs a full second.
    EXPECT_EQ(statuses, std::vector<WatcherStatus>{WatcherStatus::notFound});
    EXPECT_EQ(monitor->knownURLs(), known) << "a failed listing changes no table";
    EXPECT_TRUE(removals.empty());

    ASSERT_TRUE(QDir().rename(away, folder));
    // No event is sent on the folder's return; running for a minute is what lets a scan find the
    // folder and restore the watching status.
    run(60s);
    EXPECT_EQ(statuses, (std::vector<WatcherStatus>{WatcherStatus::notFound, WatcherStatus::watching}));
    // The return brings no new baseline and no new files: the known set, removals and reports are
    // all unchanged.
    EXPECT_EQ(monitor->knownURLs(), known);
    EXPECT_TRUE(removals.empty());
    EXPECT_EQ(screenshots.size(), 1u);
    EXPECT_TRUE(arrived.empty());
}

TEST_F(AcceptanceTest, PlaceholdersAndSyncedFolders)
{
    struct Case {
        const char* name;
        bool synced;
        bool contentOnDisk;          // the file holds a complete image
        std::optional<double> added; // added-to-folder date, seconds after creation
        // Whether the file should come out as arrived rather than as a local screenshot.
        bool fromElsewhere;
    };
    const Case cases[] = {
        {"placeholder in a synced folder: reported without its content", true, false, std::nullopt, true},
        {"placeholder in a folder that is not synced: once downloaded", false, true, std::nullopt, true},
        {"synced, added 1.5 s after creation: local", true, true, 1.5, false},
        {"synced, added 2.5 s after creation: from elsewhere", true, true, 2.5, true},
        {"not synced, added 2.5 s after creation: the added date is not asked", false, true, 2.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh monitor, since the previous one was reset at the end of the
        // loop body.
        SetUp();
        synced = c.synced;
        screenshots.clear();
        arrived.clear();
        dataless.clear();
        startWatching();
        // Without content on disk, the file holds 500 bytes that are not an image, so it can only
        // be reported as a placeholder.
        const QString file = writeScreenshot(QStringLiteral("cloud.png"), c.contentOnDisk ? pngBytes() : QByteArray(500, 'p'));
        if (c.added) {
            // Creation is now and the added date follows by added seconds. The 1.5 and 2.5 second
            // cases sit on either side of the limit for arrival from elsewhere in a synced folder.
            monitor->fileDates = [this, added = *c.added](const QString&) {
                const Date created = clock.now();
                return Monitor::FileDates{created, created.addingSeconds(added)};
            };
        } else {
            dataless.insert(file);
        }
        events.deliverChange();
        run(50ms);
        run(200ms); // two examinations
        // Outside a synced folder the placeholder waits. Clearing the set makes it look
        // downloaded, and its real PNG then completes on the next follow-up.
        if (!c.added && !c.synced) {
            EXPECT_EQ(reports(), 0) << "without a synced folder a placeholder waits for its content";
            dataless.clear();
            run(100ms);
        }
        if (c.fromElsewhere)
            EXPECT_EQ(arrived, std::vector<QString>{file});
        else
            EXPECT_EQ(screenshots, std::vector<QString>{file});
        EXPECT_EQ(reports(), 1);
        // The monitor is destroyed before the file is removed, so the removal produces no report.
        monitor.reset();
        QFile::remove(file);
    }
}

TEST_F(AcceptanceTest, FilesThatVanishAreForgotten)
{
    startWatching();
    const QString ignored = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(writeBytes(ignored, pngBytes()));
    // Three seconds take the untagged file through its grace period into the ignored table, still
    // with its arrival evidence.
    changeAndRun(3s);
    ASSERT_EQ(monitor->ignoredFiles().count(ignored), 1u);
    ASSERT_EQ(monitor->arrivalEvidence().count(ignored), 1u);

    // Neither file decodes, so both stay pending.
    const QString stuck = writeScreenshot(QStringLiteral("stuck.png"), QByteArray("not an image"));
    const QString early = writeScreenshot(QStringLiteral("early.png"), QByteArray("not yet"));
    changeAndRun(50ms);
    ASSERT_EQ(monitor->pendingFiles().size(), 2u);

    // Gone before a follow-up: the partial scan cannot read it and drops it with its evidence.
    QFile::remove(early);
    run(100ms);
    EXPECT_EQ(monitor->pendingFiles().count(early), 0u);
    EXPECT_EQ(monitor->arrivalEvidence().count(early), 0u);
    // stuck stays pending, with its failed decode kept, so it is not decoded again while
    // unchanged.
    EXPECT_TRUE(monitor->pendingFiles().at(stuck).failedDecode) << "its failure is remembered";

    // Gone from a full listing: every table forgets it.
    QFile::remove(stuck);
    QFile::remove(ignored);
    // The folder event brings a full listing, and that listing drops the missing files from the
    // pending, ignored and evidence tables alike.
    changeAndRun(50ms);
    EXPECT_TRUE(monitor->pendingFiles().empty());
    EXPECT_TRUE(monitor->ignoredFiles().empty());
    EXPECT_TRUE(monitor->arrivalEvidence().empty());
    EXPECT_TRUE(removals.empty()) << "files never reported are not reported gone";
    EXPECT_EQ(reports(), 0);
}
