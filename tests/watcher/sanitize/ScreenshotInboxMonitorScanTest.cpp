// The scan as a function of its snapshot, on real files.

#include "watcher/ScreenshotInboxMonitor.h"
#include "support/DescriptorShortage.h"
#include "support/QtPrinting.h"
#include "support/WatcherFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

using namespace quillfern;
using namespace quillfern::watchertest;
using Monitor = ScreenshotInboxMonitor;

namespace {

// Calls the monitor's static listing, fingerprint and scan functions directly, with no running
// monitor.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test before it can use an empty folder path.
        ASSERT_TRUE(temporary.isValid());
        folder = temporary.path();
    }
    QString path(const char* name) const { return folder + QLatin1Char('/') + QString::fromUtf8(name); }

    QTemporaryDir temporary;
    QString folder;
};

} // namespace

TEST_F(ScanTest, TheListingKeepsRegularImageFilesWithTheirExactFingerprint)
{
    // Only the last extension counts, and letter case is ignored: png, jpg, jpeg, heic and heif
    // are kept, while gif, .txt, a bare "png" and the hidden .h.png are not.
    for (const char* name : {"a.png", "B.JPG", "c.jpeg", "d.HEIC", "e.heif", "f.gif", "g.png.txt", "png", ".h.png"})
        ASSERT_TRUE(writeBytes(path(name), "12345"));
    QDir(folder).mkdir(QStringLiteral("dir.png"));
    QFile::link(path("a.png"), path("link.png"));
    // Leaves the access time alone and sets the modification time to whole seconds plus
    // nanoseconds, so the check below shows no precision is lost.
    timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("a.png")).constData(), times, 0), 0);

    const auto listed = Monitor::listImageFiles(folder);
    ASSERT_TRUE(listed);
    // The map orders results by path, so the expected names are in QString order, with uppercase B
    // before lowercase a.
    std::map<QString, Monitor::Fingerprint> found;
    for (const auto& file : *listed) {
        ASSERT_TRUE(file.fingerprint) << file.url.toStdString();
        found[file.url] = *file.fingerprint;
    }
    std::vector<QString> names;
    for (const auto& [url, fingerprint] : found)
        names.push_back(QFileInfo(url).fileName());
    EXPECT_EQ(names, (std::vector<QString>{"B.JPG", "a.png", "c.jpeg", "d.HEIC", "e.heif"}));
    const Monitor::Fingerprint a = found.at(path("a.png"));
    EXPECT_EQ(a.size, 5);
    // Nanoseconds: 1700000000 seconds times 10^9, plus 123456789.
    EXPECT_EQ(a.modified, 1700000000LL * 1'000'000'000 + 123456789);
    // The standalone fingerprint must match the listing's exactly.
    EXPECT_EQ(Monitor::fingerprint(path("a.png")), std::optional<Monitor::Fingerprint>(a));
    EXPECT_FALSE(Monitor::fingerprint(path("link.png"))) << "a link is not followed";
    EXPECT_FALSE(Monitor::fingerprint(path("dir.png")));
    EXPECT_FALSE(Monitor::fingerprint(path("missing.png")));
    // Listing fails for a missing path and for a plain file, instead of returning an empty list.
    EXPECT_FALSE(Monitor::listImageFiles(path("missing")));
    EXPECT_FALSE(Monitor::listImageFiles(path("a.png")));
}

TEST_F(ScanTest, AFolderThatCannotBeListedGivesTheStatusByItsVolume)
{
    // A mounted volume means the folder itself is missing; an unmounted one means the volume is
    // not connected.
    for (const bool mounted : {true, false}) {
        Monitor::Snapshot snapshot;
        snapshot.directory = path("gone");
        snapshot.full = true;
        // A known file is given so the last check shows that a failed listing reports no removal.
        snapshot.known = {path("gone/a.png")};
        snapshot.isVolumeMounted = [&](const QUrl& url) {
            EXPECT_EQ(url.toLocalFile(), snapshot.directory);
            return mounted;
        };
        const Monitor::ScanResult result = Monitor::scan(snapshot);
        // The absence of any observation list, not an empty one, marks the listing as failed.
        EXPECT_FALSE(result.observations);
        EXPECT_EQ(result.unavailable, mounted ? WatcherStatus::notFound : WatcherStatus::volumeNotConnected);
        EXPECT_TRUE(result.removed.empty()) << "nothing is reported gone from a folder that is not there";
    }
}

TEST_F(ScanTest, APartialScanLooksAtThePendingFilesOnlyAndAsksTheFolderOnce)
{
    ASSERT_TRUE(writeBytes(path("one.png"), pngBytes()));
    ASSERT_TRUE(writeBytes(path("two.png"), pngBytes()));
    ASSERT_TRUE(writeBytes(path("other.png"), pngBytes()));
    Monitor::Snapshot snapshot;
    snapshot.directory = folder;
    snapshot.full = false;
    // Each file starts with one dataless look recorded, so this scan makes the second.
    const Monitor::ArrivalEvidence evidence{Date{700000000.0}, 1, false};
    for (const char* name : {"one.png", "two.png", "gone.png"}) {
        const auto fp = Monitor::fingerprint(path(name));
        // gone.png does not exist, so value_or gives its pending entry a fingerprint of size 1 and
        // time 1.
        snapshot.pending[path(name)] = Monitor::PendingSummary{fp.value_or(Monitor::Fingerprint{1, 1}), false, std::nullopt};
        snapshot.evidence[path(name)] = evidence;
    }
    int syncedQuestions = 0;
    // Counts the calls, to show the folder is asked about once per scan rather than once per file.
    snapshot.isSynced = [&](const QUrl&) {
        ++syncedQuestions;
        return true;
    };
    snapshot.isDataless = [](const QUrl&) { return true; };
    snapshot.includesNonCaptureImages = true;

    const Monitor::ScanResult result = Monitor::scan(snapshot);
    ASSERT_TRUE(result.observations);
    const auto& observations = *result.observations;
    ASSERT_EQ(observations.size(), 3u);
    // Observations come in path order. The missing pending file still gets one, without a
    // fingerprint, while other.png, which is not pending, gets none.
    EXPECT_EQ(observations[0].url, path("gone.png"));
    EXPECT_FALSE(observations[0].fingerprint);
    for (int i : {1, 2}) {
        const Monitor::Observation& o = observations[std::size_t(i)];
        EXPECT_TRUE(o.isPlaceholder) << "the second dataless look in a synced folder";
        // Placeholders are not decoded, so the answer is false rather than unset.
        EXPECT_EQ(o.decodesCompletely, std::optional<bool>(false)) << "never decoded";
        ASSERT_TRUE(o.evidence);
        // The count goes from 1 to 2, and the second dataless look in a synced folder marks the
        // file as a placeholder from elsewhere.
        EXPECT_EQ(o.evidence->datalessLooks, 2);
        EXPECT_TRUE(o.evidence->isFromElsewhere);
    }
    EXPECT_EQ(syncedQuestions, 1);
    EXPECT_TRUE(result.removed.empty());
    // A partial scan reports no removals, no absent pending files and no baseline.
    EXPECT_TRUE(result.absentPending.empty());
    EXPECT_TRUE(result.baseline.empty());
}

TEST_F(ScanTest, AFailedDecodeIsRememberedUntilTheFilesBytesChange)
{
    QByteArray broken = pngBytes();
    broken[broken.indexOf("IDAT") + 10] = char(broken[broken.indexOf("IDAT") + 10] ^ 0x55); // fails its CRC
    ASSERT_TRUE(writeBytes(path("broken.png"), broken));
    ASSERT_TRUE(writeBytes(path("good.png"), pngBytes()));
    // Reads every image's stamp from a fresh listing, to compare with what the scan remembers.
    const auto stamps = [&] {
        std::map<QString, Monitor::FileStamp> found;
        const auto listed = Monitor::listImageFiles(folder);
        for (const auto& file : *listed)
            found[file.url] = *file.stamp;
        return found;
    };
    // Both files are pending at their current fingerprints; a remembered failure is passed only
    // for files found in failed.
    const auto scan = [&](const std::map<QString, Monitor::FileStamp>& failed) {
        Monitor::Snapshot snapshot;
        snapshot.directory = folder;
        snapshot.includesNonCaptureImages = true;
        for (const char* name : {"broken.png", "good.png"}) {
            const auto remembered = failed.find(path(name));
            snapshot.pending[path(name)] = Monitor::PendingSummary{
                *Monitor::fingerprint(path(name)), false,
                remembered == failed.end() ? std::nullopt : std::optional(remembered->second)};
            snapshot.evidence[path(name)] = Monitor::ArrivalEvidence{};
        }
        const Monitor::ScanResult result = Monitor::scan(snapshot);
        std::map<QString, Monitor::Observation> byName;
        for (const Monitor::Observation& o : *result.observations)
            byName.emplace(QFileInfo(o.url).fileName(), o);
        return byName;
    };

    // With nothing remembered, both files are decoded, and the broken file's failure comes back
    // with its current stamp for the caller to keep.
    auto observed = scan({});
    EXPECT_EQ(observed.at("broken.png").decodesCompletely, std::optional<bool>(false));
    EXPECT_EQ(observed.at("broken.png").failedDecode, std::optional(stamps().at(path("broken.png"))));
    EXPECT_EQ(observed.at("good.png").decodesCompletely, std::optional<bool>(true));
    EXPECT_FALSE(observed.at("good.png").failedDecode);

    // The remembered answer stands in for the decode while the stamp holds: given as failed, even
    // a good file is not decoded.
    observed = scan(stamps());
    EXPECT_EQ(observed.at("broken.png").decodesCompletely, std::optional<bool>(false));
    EXPECT_EQ(observed.at("good.png").decodesCompletely, std::optional<bool>(false));
    EXPECT_EQ(observed.at("good.png").failedDecode, std::optional(stamps().at(path("good.png"))));

    // New bytes give a new stamp, and the file is decoded again.
    const auto before = stamps();
    ASSERT_TRUE(writeBytes(path("good.png"), pngBytes(80, 60)));
    // The rewrite must change the stamp, or the checks below would prove nothing.
    ASSERT_NE(stamps().at(path("good.png")), before.at(path("good.png")));
    observed = scan(before);
    EXPECT_EQ(observed.at("good.png").decodesCompletely, std::optional<bool>(true));
    EXPECT_EQ(observed.at("broken.png").decodesCompletely, std::optional<bool>(false));
}

// A file the scan could open but not test for want of descriptors says nothing about the file:
// it is not remembered as undecodable, and the next scan, with descriptors again, finds it whole.
TEST_F(ScanTest, AFileThatCouldNotBeTestedForWantOfDescriptorsIsNotRememberedAsBad)
{
    ASSERT_TRUE(writeBytes(path("good.png"), pngBytes()));
    Monitor::Snapshot snapshot;
    snapshot.directory = folder;
    snapshot.includesNonCaptureImages = true;
    snapshot.pending[path("good.png")] = Monitor::PendingSummary{*Monitor::fingerprint(path("good.png")), false, std::nullopt};
    snapshot.evidence[path("good.png")] = Monitor::ArrivalEvidence{};

    // Every descriptor below a lowered limit in use but one: the folder is listed, and the file
    // opened, with it; the decode test's own descriptor cannot be had.
    std::optional<Monitor::ScanResult> starved;
    {
        quillfern::testing::DescriptorShortage shortage(1);
        ASSERT_TRUE(shortage.holds());
        // The braces end the shortage before the second scan, so only this scan lacks descriptors.
        starved = Monitor::scan(snapshot);
    }

    ASSERT_TRUE(starved->observations);
    ASSERT_EQ(starved->observations->size(), 1u);
    // False or unset are both accepted; only true would be wrong, since no decode could run.
    EXPECT_NE(starved->observations->front().decodesCompletely, std::optional<bool>(true));
    EXPECT_FALSE(starved->observations->front().failedDecode) << "a resource error was remembered as a bad file";

    // The same snapshot, with nothing remembered and descriptors available again.
    const Monitor::ScanResult again = Monitor::scan(snapshot);
    ASSERT_TRUE(again.observations);
    EXPECT_EQ(again.observations->front().decodesCompletely, std::optional<bool>(true));
}
