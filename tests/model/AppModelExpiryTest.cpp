// Expiry of Temporary screenshots: the endings on a real folder, the retry schedules on the manual
// clock, and a one-minute screenshot going to a real Trash.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileWrites.h"
#include "support/ServicesTemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::RecordFileWrites;
using State = ScreenshotItem::State;
using Call = FakeFileOperations::Call;

const QUuid expiringId = RecordBuilder::uuid(1);

bool somethingAt(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A model whose watched folder "Shots" is real and open (with its access unless refused), on the
// live identity probe, not started: each test calls the expiry itself. Identities are complete,
// as on a file system that records birth times (one made up from the file number where this one
// records none), until `withoutBirthTimes` drops them.
struct ExpiryScene {
    explicit ExpiryScene(bool folderAccess = true)
    {
        h.securityScope->grantsAccess = folderAccess;
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(QDir().mkpath(elsewhere));
        AppModelDependencies d = h.dependencies();
        d.fileIdentity = [this](const QUrl& url) {
            ++identityLooks;
            std::optional<FileIdentity> identity = FileIdentity::fromUrl(url);
            if (identity && !identity->creationDate)
                identity->creationDate = Date{double(identity->file)};
            if (identity && withoutBirthTimes)
                identity->creationDate.reset();
            return identity;
        };
        d.isInTrash = [](const QUrl& url) { return url.path().contains(QLatin1String("/Trash/")); };
        model = &h.make(std::move(d));
        model->openWatchFolder(QUrl::fromLocalFile(folder));
        h.securityScope->grantsAccess = true;
    }
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    // A Temporary record due a second ago, knowing its file's identity when there is one.
    ScreenshotItem due(const QUrl& at)
    {
        ScreenshotItem item = RecordBuilder().id(expiringId).url(at).state(State::temporary).expiresAt(h.clock.now().addingSeconds(-1));
        item.fileBookmark = FakeSecurityScopeAccess::bookmarkOf(at);
        if (const auto identity = model->dependencies().fileIdentity(at))
            item.fileIdentity = identity;
        return item;
    }
    // Two files due now, `a.png` for `id` and `b.png` for the id returned.
    QUuid twoDueFiles()
    {
        const QUuid other = RecordBuilder::uuid(2);
        writeAll(path("a.png"), "png");
        writeAll(path("b.png"), "png");
        ScreenshotItem second = due(url("b.png"));
        second.id = other;
        model->setItems({due(url("a.png")), second});
        return other;
    }
    // The expiry timer calls the model, as start-up sets it.
    void startTimer()
    {
        model->expirationScheduler().start([this](const QUuid& dueID) { model->handleExpiration(dueID); });
    }
    // Moves time on; a disposal the timer started runs on its worker and is settled.
    void advance(double seconds)
    {
        h.loop.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        h.settle();
    }
    // The expiry for an id, with the Trash step its worker runs.
    void expire(const QUuid& dueID)
    {
        model->handleExpiration(dueID);
        h.settle();
    }
    std::optional<double> retryIn() const
    {
        const auto date = model->expirationScheduler().expirations.constFind(expiringId);
        if (date == model->expirationScheduler().expirations.constEnd())
            return std::nullopt;
        return date->second.secondsSince(h.clock.now());
    }

    ModelHarness h;
    const QString folder = h.records.folder() + QStringLiteral("/Shots");
    const QString elsewhere = h.records.folder() + QStringLiteral("/Elsewhere");
    bool withoutBirthTimes = false;
    // Identities read so far, wherever from.
    std::atomic<int> identityLooks = 0;
    AppModel* model = nullptr;
};

TEST(AppModelExpiry, EachEndingDisposesOnlyOfTheRecordsOwnFileInTheWatchedFolder)
{
    enum class Fate { gone, temporary, saved };
    struct Case {
        const char* name;
        // Makes the files, returns the record.
        std::function<ScreenshotItem(ExpiryScene&)> arrange;
        std::vector<Call::Kind> disposal;
        Fate fate;
        // Where the record is afterwards, when it is kept; its own URL when empty.
        QString keptAt;
        std::optional<double> retryIn;
        bool saves;
        bool folderAccess = true;
    };
    const auto file = [](const QString& name) {
        return [name](ExpiryScene& s) {
            writeAll(s.path(name), "png");
            return s.due(s.url(name));
        };
    };
    // The record's own file lives on elsewhere (so its number is not reused), unknown to the record.
    const auto anotherFile = [&](bool birthTimes) {
        return [&, birthTimes](ExpiryScene& s) {
            s.withoutBirthTimes = !birthTimes;
            ScreenshotItem item = file("a.png")(s);
            QFile::rename(s.path("a.png"), s.elsewhere + "/kept.png");
            writeAll(s.path("a.png"), "another");
            item.fileBookmark.reset();
            return item;
        };
    };
    const Case cases[] = {
        {"own file", file("a.png"), {Call::Kind::trash}, Fate::gone, {}, std::nullopt, true},
        {"own file, deleted at once",
         [&](ExpiryScene& s) {
             s.model->setDeletesExpiredImmediately(true);
             return file("a.png")(s);
         },
         {Call::Kind::remove}, Fate::gone, {}, std::nullopt, true},
        {"own file in a subfolder",
         [&](ExpiryScene& s) {
             QDir().mkpath(s.path("sub"));
             return file("sub/a.png")(s);
         },
         {Call::Kind::trash}, Fate::gone, {}, std::nullopt, true},
        // Nothing but its path ties it to the file there, which is not enough to throw that away,
        // nor to forget the record: it is looked up, and the expiry comes back for it.
        {"record that knows no identity",
         [&](ExpiryScene& s) {
             ScreenshotItem item = file("a.png")(s);
             item.fileIdentity.reset();
             return item;
         },
         {}, Fate::temporary, {}, 60, false},
        {"own file, no birth times recorded",
         [&](ExpiryScene& s) {
             s.withoutBirthTimes = true;
             return file("a.png")(s);
         },
         {Call::Kind::trash}, Fate::gone, {}, std::nullopt, true},
        {"file outside the watched folder",
         [](ExpiryScene& s) {
             writeAll(s.elsewhere + "/a.png", "png");
             return s.due(QUrl::fromLocalFile(s.elsewhere + "/a.png"));
         },
         {}, Fate::saved, {}, std::nullopt, true},
        {"a folder under the name",
         [](ExpiryScene& s) {
             QDir().mkpath(s.path("a.png/inside"));
             return s.due(s.url("a.png"));
         },
         {}, Fate::gone, {}, std::nullopt, true},
        {"a symbolic link under the name, to the record's own file",
         [](ExpiryScene& s) {
             writeAll(s.elsewhere + "/a.png", "png");
             ScreenshotItem item = s.due(QUrl::fromLocalFile(s.elsewhere + "/a.png"));
             QFile::link(s.elsewhere + "/a.png", s.path("a.png"));
             item.url = s.url("a.png");
             item.fileBookmark = FakeSecurityScopeAccess::bookmarkOf(item.url);
             return item;
         },
         {}, Fate::gone, {}, std::nullopt, true},
        {"a dangling symbolic link under the name",
         [](ExpiryScene& s) {
             QFile::link(s.elsewhere + "/nothing.png", s.path("a.png"));
             return s.due(s.url("a.png"));
         },
         {}, Fate::gone, {}, std::nullopt, true},
        {"another file under the name", anotherFile(true), {}, Fate::gone, {}, std::nullopt, true},
        {"another file under the name, no birth times recorded", anotherFile(false), {}, Fate::gone, {}, std::nullopt,
         true},
        {"another file under the name, the record's own found elsewhere",
         [&](ExpiryScene& s) {
             s.withoutBirthTimes = true;
             ScreenshotItem item = file("a.png")(s);
             const QUrl moved = QUrl::fromLocalFile(s.elsewhere + "/moved.png");
             QFile::rename(s.path("a.png"), moved.toLocalFile());
             writeAll(s.path("a.png"), "another");
             s.h.securityScope->resolutions.insert(*item.fileBookmark, SecurityScopeAccess::Resolution{moved, false, {}});
             return item;
         },
         {}, Fate::saved, "../Elsewhere/moved.png", std::nullopt, true},
        {"file gone, found in the Trash",
         [](ExpiryScene& s) {
             ScreenshotItem item = s.due(s.url("a.png"));
             s.h.securityScope->resolutions.insert(
                 *item.fileBookmark, SecurityScopeAccess::Resolution{QUrl::fromLocalFile("/home/me/.local/share/Trash/files/a.png"), false, {}});
             return item;
         },
         {}, Fate::gone, {}, std::nullopt, true},
        {"file gone, found moved",
         [](ExpiryScene& s) {
             writeAll(s.elsewhere + "/moved.png", "png");
             ScreenshotItem item = s.due(s.url("a.png"));
             s.h.securityScope->resolutions.insert(
                 *item.fileBookmark, SecurityScopeAccess::Resolution{QUrl::fromLocalFile(s.elsewhere + "/moved.png"), false, {}});
             return item;
         },
         {}, Fate::saved, "../Elsewhere/moved.png", std::nullopt, true},
        {"file gone from the watched folder", [](ExpiryScene& s) { return s.due(s.url("a.png")); }, {}, Fate::gone, {},
         std::nullopt, true},
        {"file gone, its folder unreachable",
         [](ExpiryScene& s) {
             s.h.unreachableFolders.insert(QUrl::fromLocalFile(s.folder));
             return s.due(s.url("a.png"));
         },
         {}, Fate::temporary, {}, 60, false},
        {"file gone, no access to tell",
         [](ExpiryScene& s) { return s.due(s.url("a.png")); }, {}, Fate::temporary, {}, 60, false, false},
        {"disposal refused",
         [&](ExpiryScene& s) {
             s.h.fileOperations->onTrash = [](const QUrl& url) -> std::optional<QUrl> {
                 throw FileSystemError{EACCES, url.toLocalFile()};
             };
             return file("a.png")(s);
         },
         {Call::Kind::trash}, Fate::temporary, {}, 60, true},
        {"file vanished before the disposal",
         [&](ExpiryScene& s) {
             s.h.fileOperations->onTrash = [](const QUrl& url) -> std::optional<QUrl> {
                 QFile::remove(url.toLocalFile());
                 throw FileSystemError{ENOENT, url.toLocalFile()};
             };
             return file("a.png")(s);
         },
         {Call::Kind::trash}, Fate::gone, {}, std::nullopt, true},
        {"in the crop editor",
         [&](ExpiryScene& s) {
             ModelHarness::protectedItems(*s.model).insert(expiringId);
             return file("a.png")(s);
         },
         {}, Fate::temporary, {}, 10, false},
        {"not due yet",
         [&](ExpiryScene& s) {
             ScreenshotItem item = file("a.png")(s);
             item.expiresAt = s.h.clock.now().addingSeconds(5);
             return item;
         },
         {}, Fate::temporary, {}, std::nullopt, false},
        {"kept before its time",
         [&](ExpiryScene& s) {
             ScreenshotItem item = file("a.png")(s);
             item.state = State::permanent;
             return item;
         },
         {}, Fate::saved, {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpiryScene s(c.folderAccess);
        const ScreenshotItem before = c.arrange(s);
        s.model->setItems({before});
        const QString itemPath = before.url.toLocalFile();
        const bool itemExisted = somethingAt(itemPath);
        RecordFileWrites writes(s.h.recordPath);

        s.expire(expiringId);

        std::vector<Call::Kind> disposal;
        for (const Call& call : s.h.fileOperations->calls) {
            EXPECT_EQ(call.url, before.url);
            disposal.push_back(call.kind);
        }
        EXPECT_EQ(disposal, c.disposal);
        if (c.disposal.empty() && itemExisted) {
            EXPECT_TRUE(somethingAt(itemPath)) << "whatever holds the name is left alone";
        }
        const auto at = s.model->indexOfItem(expiringId);
        EXPECT_EQ(at.has_value(), c.fate != Fate::gone);
        if (at) {
            const ScreenshotItem& after = s.model->items()[*at];
            EXPECT_EQ(after.state, c.fate == Fate::saved ? State::permanent : State::temporary);
            const QUrl keptAt = c.keptAt.isEmpty() ? before.url : QUrl::fromLocalFile(QDir::cleanPath(s.folder + "/" + c.keptAt));
            EXPECT_EQ(after.url, keptAt);
            // A retry never moves the date the Inbox shows.
            if (c.fate == Fate::temporary) {
                EXPECT_EQ(after.expiresAt, before.expiresAt);
            }
        }
        EXPECT_EQ(s.retryIn(), c.retryIn);
        EXPECT_EQ(writes.count(), c.saves ? 1 : 0);
    }
}

TEST(AppModelExpiry, AnUnreachableFileIsRetriedWithoutEndAndShownUnavailable)
{
    ExpiryScene s;
    // Its file is there all along, out of sight while its disk is away.
    writeAll(s.path("a.png"), "png");
    s.h.unreachableFolders.insert(QUrl::fromLocalFile(s.folder));
    s.model->setItems({s.due(s.url("a.png"))});
    s.startTimer();
    RecordFileWrites writes(s.h.recordPath);

    std::vector<double> waits;
    for (int attempt = 0; attempt < 9; ++attempt) {
        const auto wait = s.retryIn();
        if (attempt > 0) {
            ASSERT_TRUE(wait);
            waits.push_back(*wait);
            s.advance(*wait);
        } else {
            s.expire(expiringId);
        }
    }
    EXPECT_EQ(waits, (std::vector<double>{60, 120, 240, 480, 960, 1920, 3600, 3600}));
    EXPECT_EQ(s.model->unreachableExpirations().value(expiringId), 9);
    EXPECT_TRUE(s.model->unavailableItemIDs().contains(expiringId));
    EXPECT_EQ(s.model->items().front().state, State::temporary);
    EXPECT_FALSE(s.model->backgroundIssue()) << "no banner for a disk that is away";
    EXPECT_EQ(writes.count(), 0);

    // The disk is back: the next attempt disposes of the file.
    s.h.unreachableFolders.clear();
    s.advance(3600);
    EXPECT_TRUE(s.model->items().empty());
    EXPECT_TRUE(s.model->unavailableItemIDs().isEmpty());
    EXPECT_FALSE(s.model->unreachableExpirations().contains(expiringId));
}

TEST(AppModelExpiry, ARefusedDisposalIsRetriedSevenTimesAndTheBannerCountsScreenshots)
{
    ExpiryScene s;
    const QUuid other = s.twoDueFiles();
    s.h.fileOperations->onTrash = [](const QUrl& url) -> std::optional<QUrl> { throw FileSystemError{EPERM, url.toLocalFile()}; };
    s.startTimer();

    s.expire(expiringId);
    EXPECT_EQ(s.model->backgroundIssue(), BackgroundIssue::expiredScreenshotsNotTrashed(1));
    s.expire(other);
    EXPECT_EQ(s.model->backgroundIssue(), BackgroundIssue::expiredScreenshotsNotTrashed(2));
    s.model->removeRecords({other});
    EXPECT_EQ(s.model->backgroundIssue(), BackgroundIssue::expiredScreenshotsNotTrashed(1));

    std::vector<double> waits{*s.retryIn()};
    while (const auto wait = s.retryIn()) {
        s.advance(*wait);
        if (const auto next = s.retryIn())
            waits.push_back(*next);
    }
    EXPECT_EQ(waits, (std::vector<double>{60, 120, 240, 480, 960, 1920, 3600}));
    EXPECT_EQ(s.model->expirationFailures().value(expiringId), 8) << "eight attempts in all, then nothing";
    s.advance(24 * 3600);
    EXPECT_EQ(s.h.fileOperations->calls.size(), 8u + 1u);
    EXPECT_EQ(s.model->items().front().state, State::temporary);
    EXPECT_TRUE(QFile::exists(s.path("a.png")));

    // The banner's button tries again at once, counting from one.
    s.h.fileOperations->onTrash = {};
    s.model->dismissBackgroundIssue();
    EXPECT_FALSE(s.model->backgroundIssue());
    s.h.settle();
    EXPECT_TRUE(s.model->items().empty());
    EXPECT_FALSE(s.model->backgroundIssue());
}

TEST(AppModelExpiry, OfTwoRecordsDueTogetherTheOneInUseWaitsAlone)
{
    ExpiryScene s;
    const QUuid other = s.twoDueFiles();
    ModelHarness::protectedItems(*s.model).insert(expiringId);
    ExpirationScheduler& scheduler = s.model->expirationScheduler();
    scheduler.expirations.insert(expiringId, s.h.clock.now());
    scheduler.expirations.insert(other, s.h.clock.now());
    s.startTimer();

    s.h.settle();
    ASSERT_EQ(s.model->items().size(), 1u);
    EXPECT_EQ(s.model->items().front().id, expiringId);
    EXPECT_EQ(s.retryIn(), 10);

    // Postponed in steps of ten seconds until the editor closes.
    s.advance(10);
    EXPECT_EQ(s.retryIn(), 10);
    ModelHarness::protectedItems(*s.model).remove(expiringId);
    s.advance(10);
    EXPECT_TRUE(s.model->items().empty());
    EXPECT_EQ(s.h.fileOperations->calls.size(), 2u);
}

// On real files: the live file operations, the live bookmarks and probes, a temporary home whose
// Trash receives the file, and the record file read back.
TEST(AppModelExpiryOnDisk, AOneMinuteScreenshotGoesToTheTrashAndAFolderOfItsNameStaysWhole)
{
    ServicesTemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString folder = QDir(home.path()).canonicalPath() + QStringLiteral("/Pictures/Screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    ModelHarness h;
    h.watchFolderStore->folder = QUrl::fromLocalFile(folder);
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    AppModelDependencies d = h.diskDependencies(scope);
    d.fileOperations = std::make_shared<LiveFileOperations>();
    AppModel& model = h.make(std::move(d));
    model.start();
    h.settle();

    const QString shot = folder + QStringLiteral("/Screenshot 1.png");
    const QString sameName = folder + QStringLiteral("/Screenshot 2.png");
    writeAll(shot, "png bytes");
    writeAll(sameName, "png bytes");
    h.monitor->reportScreenshot(QUrl::fromLocalFile(shot));
    h.monitor->reportScreenshot(QUrl::fromLocalFile(sameName));
    ASSERT_EQ(model.items().size(), 2u);
    std::vector<ScreenshotItem> items = model.items();
    for (ScreenshotItem& item : items) {
        item.state = State::temporary;
        item.expiresAt = h.clock.now().addingSeconds(60);
        model.expirationScheduler().expirations.insert(item.id, *item.expiresAt);
    }
    model.setItems(items);
    model.expirationScheduler().reschedule();
    // The second file is replaced by a folder of its name before its time.
    ASSERT_TRUE(QFile::remove(sameName));
    ASSERT_TRUE(QDir().mkpath(sameName + QStringLiteral("/inside")));
    writeAll(sameName + QStringLiteral("/inside/keep.txt"), "keep");

    h.loop.advance(59s);
    EXPECT_TRUE(QFile::exists(shot));
    h.loop.advance(31s);
    h.settle();

    EXPECT_FALSE(QFile::exists(shot));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_TRUE(trash.startsWith(home.path()));
    EXPECT_EQ(readAll(trash + QStringLiteral("/files/Screenshot 1.png")), "png bytes");
    EXPECT_EQ(readAll(sameName + QStringLiteral("/inside/keep.txt")), "keep") << "the folder is left whole";
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/Screenshot 2.png")) == false);
    EXPECT_TRUE(model.items().empty());
    EXPECT_TRUE(h.dependencies().recordStore->load().items.empty());
    EXPECT_EQ(scope->accessStarts(), scope->accessStops() + 1) << "only the watched folder's access is still held";
}

// A look at the disk that never answers (a stopped network server under the folder) holds the
// worker, not the window: the expiry returns at once, the record counts as away after a few
// seconds, no second look piles up behind the first, and a late answer still settles it.
TEST(AppModelExpiry, ALookThatDoesNotAnswerCountsAsAwayAndLeavesTheWindowFree)
{
    ExpiryScene s;
    writeAll(s.path("a.png"), "png");
    const ScreenshotItem item = s.due(s.url("a.png"));
    s.model->setItems({item});
    s.startTimer();
    const int looksBefore = s.identityLooks;

    s.model->handleExpiration(expiringId);
    ASSERT_EQ(s.h.runner.pendingCount(), 1) << "the look waits on a worker";
    s.h.loop.advance(4s);
    EXPECT_EQ(s.identityLooks, looksBefore) << "no file look on the window's thread";
    EXPECT_TRUE(s.model->unavailableItemIDs().isEmpty()) << "a few seconds are allowed";
    EXPECT_FALSE(s.retryIn());

    s.h.loop.advance(1s);
    EXPECT_EQ(s.model->unavailableItemIDs(), QSet<QUuid>{expiringId});
    EXPECT_EQ(s.model->unreachableExpirations().value(expiringId), 1);
    EXPECT_EQ(s.retryIn(), 60.0);

    // The retry comes while the first look still hangs: still away, and no second look.
    s.h.loop.advance(60s);
    EXPECT_EQ(s.h.runner.pendingCount(), 1);
    EXPECT_EQ(s.model->unreachableExpirations().value(expiringId), 2);
    EXPECT_EQ(s.retryIn(), 120.0);
    ASSERT_EQ(s.model->items().size(), 1u);
    EXPECT_EQ(s.model->items().front().state, State::temporary);
    EXPECT_TRUE(s.h.fileOperations->calls.empty());

    // The server comes back and the look answers: the file is the record's own, so it goes.
    s.h.settle();
    EXPECT_EQ(s.h.fileOperations->calls, (std::vector<Call>{{Call::Kind::trash, s.url("a.png"), {}}}));
    EXPECT_TRUE(s.model->items().empty());
    EXPECT_FALSE(s.retryIn());
}

// Records due at one moment are taken together: one look at their files on a worker, one disposal
// job, the records that go removed together. Each still comes to its own ending, and no file but a
// record's own regular file in the watched folder is touched: a file gone, another file or a
// folder under the name, a file outside the watched folder, a record in use or knowing no identity,
// a refused disposal and a file found moved, all in one batch.
TEST(AppModelExpiry, RecordsDueTogetherAreSettledTogetherEachByItsOwnEnding)
{
    enum class Fate { gone, temporary, saved };
    struct Case {
        const char* name;
        // Makes the files and returns the record for the file "<n>.png".
        std::function<ScreenshotItem(ExpiryScene&, const QString&)> arrange;
        bool trashed;
        Fate fate;
        std::optional<double> retryIn;
        bool elsewhere = false;
    };
    const auto own = [](ExpiryScene& s, const QString& name) {
        writeAll(s.path(name), "png");
        return s.due(s.url(name));
    };
    const Case cases[] = {
        {"own file", own, true, Fate::gone, std::nullopt},
        {"own file too", own, true, Fate::gone, std::nullopt},
        {"file gone from the watched folder", [](ExpiryScene& s, const QString& name) { return s.due(s.url(name)); }, false,
         Fate::gone, std::nullopt},
        {"another file under the name",
         [&](ExpiryScene& s, const QString& name) {
             ScreenshotItem item = own(s, name);
             QFile::rename(s.path(name), s.elsewhere + "/kept " + name);
             writeAll(s.path(name), "another");
             item.fileBookmark.reset();
             return item;
         },
         false, Fate::gone, std::nullopt},
        {"a folder under the name",
         [](ExpiryScene& s, const QString& name) {
             QDir().mkpath(s.path(name + "/inside"));
             return s.due(s.url(name));
         },
         false, Fate::gone, std::nullopt},
        {"file outside the watched folder",
         [](ExpiryScene& s, const QString& name) {
             writeAll(s.elsewhere + "/" + name, "png");
             return s.due(QUrl::fromLocalFile(s.elsewhere + "/" + name));
         },
         false, Fate::saved, std::nullopt, true},
        {"record that knows no identity",
         [&](ExpiryScene& s, const QString& name) {
             ScreenshotItem item = own(s, name);
             item.fileIdentity.reset();
             return item;
         },
         false, Fate::temporary, 60},
        {"in the crop editor",
         [&](ExpiryScene& s, const QString& name) {
             ScreenshotItem item = own(s, name);
             ModelHarness::protectedItems(*s.model).insert(item.id);
             return item;
         },
         false, Fate::temporary, 10},
        {"disposal refused",
         [&](ExpiryScene& s, const QString& name) {
             const QUrl refused = s.url(name);
             s.h.fileOperations->onTrash = [refused, trashed = s.h.fileOperations->trashedUrl](const QUrl& url) -> std::optional<QUrl> {
                 if (url == refused)
                     throw FileSystemError{EACCES, url.toLocalFile()};
                 return trashed;
             };
             return own(s, name);
         },
         true, Fate::temporary, 60},
        {"file gone, found moved",
         [](ExpiryScene& s, const QString& name) {
             writeAll(s.elsewhere + "/moved " + name, "png");
             ScreenshotItem item = s.due(s.url(name));
             s.h.securityScope->resolutions.insert(
                 *item.fileBookmark, SecurityScopeAccess::Resolution{QUrl::fromLocalFile(s.elsewhere + "/moved " + name), false, {}});
             return item;
         },
         false, Fate::saved, std::nullopt, true},
    };
    ExpiryScene s;
    std::vector<ScreenshotItem> records;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1.png").arg(records.size());
        ScreenshotItem item = c.arrange(s, name);
        item.id = RecordBuilder::uuid(int(records.size()) + 10);
        // Protected by its id: the record's own id from now on.
        if (ModelHarness::protectedItems(*s.model).remove(expiringId))
            ModelHarness::protectedItems(*s.model).insert(item.id);
        records.push_back(std::move(item));
    }
    s.model->setItems(records);
    ExpirationScheduler& scheduler = s.model->expirationScheduler();
    for (const ScreenshotItem& item : records)
        scheduler.expirations.insert(item.id, s.h.clock.now());
    scheduler.startInBatches([&](const QList<QUuid>& ids) { s.model->handleExpirations(ids); });
    RecordFileWrites writes(s.h.recordPath);

    s.h.loop.runUntilIdle();
    EXPECT_EQ(s.h.runner.pendingCount(), 1) << "one look at every file due";
    s.h.settle();

    QSet<QUrl> trashed;
    for (const Call& call : s.h.fileOperations->calls) {
        EXPECT_EQ(call.kind, Call::Kind::trash);
        trashed.insert(call.url);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const ScreenshotItem& before = records[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trashed.contains(before.url), c.trashed);
        if (!c.trashed && !c.elsewhere && c.fate != Fate::gone) {
            EXPECT_TRUE(somethingAt(before.url.toLocalFile()));
        }
        const auto at = s.model->indexOfItem(before.id);
        ASSERT_EQ(at.has_value(), c.fate != Fate::gone);
        if (at) {
            const ScreenshotItem& after = s.model->items()[*at];
            EXPECT_EQ(after.state, c.fate == Fate::saved ? State::permanent : State::temporary);
            EXPECT_EQ(after.expiresAt, c.fate == Fate::temporary ? before.expiresAt : std::nullopt);
        }
        const auto date = scheduler.expirations.constFind(before.id);
        const std::optional<double> retryIn = date == scheduler.expirations.constEnd()
            ? std::nullopt
            : std::optional<double>(date->second.secondsSince(s.h.clock.now()));
        EXPECT_EQ(retryIn, c.retryIn);
    }
    // What holds another file's name is left alone.
    EXPECT_TRUE(somethingAt(s.path("3.png")));
    EXPECT_TRUE(somethingAt(s.path("4.png/inside")));
    ASSERT_TRUE(s.model->backgroundIssue());
    EXPECT_EQ(s.model->backgroundIssue()->kind, BackgroundIssue::Kind::expiredScreenshotsNotTrashed);
    // A save when the looks land, one when the disposals do: not one a record.
    EXPECT_LE(writes.count(), 3);
    EXPECT_EQ(ScreenshotRecordStore(s.h.recordPath).load().items, s.model->items());
}

} // namespace
} // namespace quillfern
