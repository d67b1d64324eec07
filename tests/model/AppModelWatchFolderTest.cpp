// Errors shown to a window, and the watched folder: where the picker opens, choosing a folder,
// switching to it, and following it after a rename.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "platform/UserDatabase.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/RecordFileWrites.h"
#include "support/ServicesTemporaryHome.h"
#include "watcher/LiveWatchFolderStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::RecordFileWrites;
using Scope = AppModel::ErrorScope;

// Fixed record ids shared by every test here. In the fixture below, recordC is the only record
// whose file lies outside the watched folder, so it alone holds its own item access after start.
const QUuid recordA = RecordBuilder::uuid(1), recordB = RecordBuilder::uuid(2), recordC = RecordBuilder::uuid(3);

// Each scope keeps its own error slot. Only the prompt scope also announces the error, at high
// priority. Reporting the same texts again makes a new error rather than being dropped as a
// repeat.
TEST(AppModelErrors, EachScopeShowsItsOwnErrorAndOnlyThePopupSpeaks)
{
    struct Case {
        Scope scope;
        // Pointer to the getter for this row's scope, so one loop can check all three scopes.
        const std::optional<ScopedError>& (AppModel::*shown)() const;
        bool spoken;
    };
    const Case cases[] = {
        {Scope::prompt, &AppModel::promptError, true},
        {Scope::inbox, &AppModel::inboxError, false},
        {Scope::settings, &AppModel::settingsError, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(int(row.scope));
        // A fresh harness per row, so each row starts with no announcements and a zero change
        // count.
        ModelHarness h;
        AppModel& model = h.make();
        int changes = 0;
        // Counts willChange. The expected total of 2 after two reports shows each report signals
        // exactly once.
        QObject::connect(&model, &AppModel::willChange, [&] { ++changes; });
        const ScopedError first = ScopedError::make(QStringLiteral("Couldn’t Copy Screenshot"),
                                                    QStringLiteral("“<b>a</b>.png” couldn’t be read.\nTry again."));

        model.reportError(first, row.scope);
        EXPECT_EQ((model.*row.shown)(), first);
        // The other two getters must stay empty: an error lands in one scope only.
        for (const auto other : {&AppModel::promptError, &AppModel::inboxError, &AppModel::settingsError}) {
            if (other != row.shown) {
                EXPECT_FALSE((model.*other)());
            }
        }
        if (row.spoken) {
            ASSERT_EQ(h.announcer.announcements.size(), 1);
            // The spoken text is the title, then ". ", then the message exactly as given, with
            // markup and line break kept.
            EXPECT_EQ(h.announcer.announcements.front().text,
                      QStringLiteral("Couldn’t Copy Screenshot. “<b>a</b>.png” couldn’t be read.\nTry again."));
            EXPECT_EQ(h.announcer.announcements.front().priority, AnnouncementPriority::high);
        } else {
            EXPECT_TRUE(h.announcer.announcements.isEmpty());
        }

        // The same texts again are a new error, shown again.
        const ScopedError again = ScopedError::make(first.title, first.message);
        // The second error replaces the first rather than being ignored. Its id differs from the
        // first, so the equality below can only hold for the new error.
        model.reportError(again, row.scope);
        EXPECT_EQ((model.*row.shown)(), again);
        EXPECT_NE(again.id, first.id);
        EXPECT_EQ(changes, 2);
    }
}

// A started model watching "old", whose records live in it, in a folder below it and elsewhere.
class AppModelWatchFolderTest : public ::testing::Test {
protected:
    // Seeds the store with the "old" folder and three records: one in old, one in a subfolder of
    // old, one elsewhere. Presets the received flag to true and sets Desktop as the screenshot
    // location, then starts. Records inside old are covered by the folder's own access, so only
    // recordC gets item access.
    AppModel& started()
    {
        h.watchFolderStore->folder = oldFolder;
        h.records.writeRecords({RecordBuilder().id(recordA).url(h.file("old/a.png")).createdAt(Date{1}),
                                RecordBuilder().id(recordB).url(h.file("old/sub/b.png")).createdAt(Date{2}),
                                RecordBuilder().id(recordC).url(h.file("Elsewhere/c.png")).createdAt(Date{3})});
        // Preset to true so later tests can tell a reset, as useWatchFolder does, from a kept
        // value, as retryWatchFolder does.
        h.preferences->preset(QStringLiteral("quillfern.watch-folder-received-screenshot"), true);
        h.screenshotLocation->folder = h.file("Desktop");
        AppModel& model = h.start();
        EXPECT_EQ(model.folderAccessURL(), oldFolder);
        EXPECT_EQ(model.itemAccess().keys(), QList<QUuid>{recordC});
        return model;
    }
    // Every access started and not stopped, by URL.
    QHash<QUrl, int> openAccess() const
    {
        // Net starts minus stops per URL. A URL whose starts and stops balance is left out, so an
        // empty result means nothing is held. For example, two starts and one stop for a URL give
        // 1.
        QHash<QUrl, int> open;
        for (auto start = h.securityScope->starts.cbegin(); start != h.securityScope->starts.cend(); ++start) {
            // value() yields 0 for a URL that was never stopped.
            const int held = start.value() - h.securityScope->stops.value(start.key());
            if (held != 0)
                open.insert(start.key(), held);
        }
        return open;
    }
    // Current URL of a record in the model. The optional from indexOfItem is dereferenced
    // unchecked, so the id must be in the model.
    QUrl url(const QUuid& id) const { return h.model->items()[*h.model->indexOfItem(id)].url; }

    ModelHarness h;
    // These initialisers call h.file. They rely on h being declared above them, because members
    // are built in declaration order.
    const QUrl oldFolder = h.file("old");
    const QUrl newFolder = h.file("new");
};

// Where the picker starts, with the looks answered in place.
AppModel::FolderPanelStart panelStartOf(AppModel& model, const std::optional<QUrl>& preferred)
{
    std::optional<AppModel::FolderPanelStart> start;
    // The start comes through a callback. This harness answers at once, so start is set before the
    // check below. Otherwise the test fails and an empty start is returned.
    model.folderPanelStart(preferred, [&](const AppModel::FolderPanelStart& found) { start = found; });
    EXPECT_TRUE(start);
    return start.value_or(AppModel::FolderPanelStart{});
}

// The picker start is tried in order: preferred, then watched, then where screenshots are saved,
// then pictures, then home. The "saved here" message and flag appear only when the chosen folder
// is the saved-to folder itself, compared through symbolic links.
TEST(AppModelWatchFolder, ThePickerStartsAtThePreferredWatchedSavedToPicturesOrHomeFolder)
{
    ServicesTemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // canonicalPath resolves any links in the temporary home, so the Link made below is the only
    // indirection in these cases.
    const QString saved = QDir(home.path()).canonicalPath() + QStringLiteral("/Shots");
    ASSERT_TRUE(QDir().mkpath(saved));
    // The same folder through a symbolic link.
    ASSERT_TRUE(QFile::link(saved, home.path() + QStringLiteral("/Link")));
    const QUrl savedURL = QUrl::fromLocalFile(saved);
    const QString watchHere = QStringLiteral("Quillfern will watch this folder for new screenshots.");
    const QString savedHere = QStringLiteral("Your screenshot tool saves screenshots here. Choose it to let Quillfern watch it.");
    // The last fallback in the table expects this folder.
    const std::optional<QString> userHome = homeFolderOfCurrentUser();
    ASSERT_TRUE(userHome);
    const QUrl homeURL = QUrl::fromLocalFile(*userHome);
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Other")));
    // Never created. The case using it expects the picker at its nearest existing folder above,
    // and the check after the loop shows the look created nothing.
    const QUrl notYetMade = QUrl::fromLocalFile(saved + QStringLiteral("/Not Yet/Made"));

    struct Case {
        const char* name;
        std::optional<QUrl> preferred;
        std::optional<QUrl> watched;
        std::optional<QUrl> savedTo;
        AppModel::FolderPanelStart expected;
    };
    const QUrl other = QUrl::fromLocalFile(home.path() + QStringLiteral("/Other"));
    const Case cases[] = {
        {"preferred first", other, savedURL, savedURL, {other, watchHere, false}},
        {"preferred is where screenshots are saved, through a link",
         QUrl::fromLocalFile(home.path() + QStringLiteral("/Link")), other, savedURL,
         {QUrl::fromLocalFile(home.path() + QStringLiteral("/Link")), savedHere, true}},
        {"then the watched folder", std::nullopt, other, savedURL, {other, watchHere, false}},
        {"then where screenshots are saved", std::nullopt, std::nullopt, savedURL, {savedURL, savedHere, true}},
        {"a folder not made yet: the nearest one above, which is not where screenshots go", std::nullopt, std::nullopt,
         notYetMade, {savedURL, watchHere, false}},
        {"then the pictures folder, which this home lacks, so the home", std::nullopt, std::nullopt, std::nullopt,
         {homeURL, watchHere, false}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ModelHarness scene;
        // A nullopt row leaves the model with no watched folder.
        scene.watchFolderStore->folder = row.watched;
        AppModel& model = scene.start();
        // Read afresh when the picker opens, not as start-up saw it.
        scene.screenshotLocation->folder = row.savedTo;

        // The expected value is compared as a whole: directory, message and the saved-here flag.
        EXPECT_EQ(panelStartOf(model, row.preferred), row.expected);
        // The folder read when the picker opened is what the model now reports, not what start-up
        // saw.
        EXPECT_EQ(model.macOSScreenshotFolder(), row.savedTo);
    }
    EXPECT_FALSE(QFileInfo::exists(notYetMade.toLocalFile())) << "nothing is made where the picker opens";

    // With a pictures folder, the picker opens there.
    ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
    ModelHarness scene;
    // A new harness with no preferred folder and the harness's defaults otherwise opens in the
    // pictures folder now that it exists.
    EXPECT_EQ(panelStartOf(scene.start(), std::nullopt).directory,
              QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
}

// One picker request carries the start directory. The answer is applied only after the picker
// returns, and a second choose while it is open is ignored.
TEST_F(AppModelWatchFolderTest, ChoosingAsksOnceWithTheStartAndUsesTheAnswerAfterThePickerClosed)
{
    AppModel& model = started();
    // No answer means the person cancelled.
    h.folderPicker->answer = std::nullopt;
    model.chooseWatchFolder(std::nullopt, Scope::settings);
    ASSERT_EQ(h.folderPicker->requests.size(), 1u);
    const FolderPicker::Request& asked = h.folderPicker->requests.front();
    EXPECT_EQ(asked.title, QStringLiteral("Choose Screenshot Folder"));
    EXPECT_EQ(asked.acceptLabel, QStringLiteral("Choose"));
    EXPECT_EQ(asked.message, QStringLiteral("Quillfern will watch this folder for new screenshots."));
    // With no preferred folder, the picker starts at the watched folder.
    EXPECT_EQ(asked.directory, oldFolder);
    // Cancelled: nothing changes and nothing is said.
    EXPECT_EQ(model.watchFolderURL(), oldFolder);
    EXPECT_TRUE(h.watchFolderStore->saved.empty());
    EXPECT_FALSE(model.settingsError());

    // While the picker is open, its nested loop lets a second request in, and records change.
    h.folderPicker->answer = newFolder;
    // Runs while the picker is open, as a nested event loop would allow. The inner
    // chooseWatchFolder must not open a second picker. The record added under old arrives while
    // the switch is pending.
    h.folderPicker->whileOpen = [&] {
        model.chooseWatchFolder(std::nullopt, Scope::inbox);
        std::vector<ScreenshotItem> items = model.items();
        items.push_back(RecordBuilder().id(RecordBuilder::uuid(9)).url(h.file("old/late.png")));
        model.setItems(std::move(items));
    };
    // The preferred folder passed here is where the picker opens; the fake then answers newFolder.
    model.chooseWatchFolder(h.file("Pictures"), Scope::settings);
    ASSERT_EQ(h.folderPicker->requests.size(), 2u) << "the second request does nothing";
    EXPECT_EQ(h.folderPicker->requests.back().directory, h.file("Pictures"));
    EXPECT_EQ(model.watchFolderURL(), newFolder);
    EXPECT_EQ(h.watchFolderStore->saved, std::vector<QUrl>{newFolder});
    // The record that came while the picker was open has its own way back to its file.
    const ScreenshotItem late = model.items().back();
    // After the switch, late.png lies outside the watched folder. It therefore needs a bookmark
    // and an access of its own.
    EXPECT_EQ(late.fileBookmark, FakeSecurityScopeAccess::bookmarkOf(late.url));
    EXPECT_TRUE(model.itemAccess().contains(late.id));

    // Once closed, the picker can be opened again.
    h.folderPicker->whileOpen = {};
    // The guard against nested requests is cleared once the picker has returned, so a third
    // request is made.
    model.chooseWatchFolder(std::nullopt, Scope::settings);
    EXPECT_EQ(h.folderPicker->requests.size(), 3u);
}

// The call log fixes the order: save first, bookmarks while the old access is held, new accesses
// before the old one stops, then move the watcher.
TEST_F(AppModelWatchFolderTest, UsingAFolderStoresItKeepsEveryRecordReachableAndMovesTheWatcherInOrder)
{
    AppModel& model = started();
    // A record without a bookmark yet, as one made just now would be.
    std::vector<ScreenshotItem> items = model.items();
    // recordA loses its bookmark. The single makeBookmark expected below is the one made for it.
    items[0].fileBookmark.reset();
    model.setItems(items);
    QObject::connect(&model, &AppModel::watchFolderHasReceivedScreenshotChanged,
                     [&] { h.log.calls.append(QStringLiteral("model.receivedFlag")); });
    h.log.calls.clear();
    // Counts writes to the record file from here on. One write is expected for the whole switch.
    RecordFileWrites writes(h.recordPath);

    model.useWatchFolder(newFolder, Scope::settings);

    // Saving comes first: when it fails, nothing after it runs (see the next test).
    const QStringList expected{
        QStringLiteral("watchFolderStore.saveFolder"),
        // While the old folder's access is still held.
        QStringLiteral("securityScope.makeBookmark"),
        // The new folder, then the two records left in the old one.
        QStringLiteral("securityScope.startAccessing"),
        QStringLiteral("securityScope.startAccessing"),
        QStringLiteral("securityScope.startAccessing"),
        QStringLiteral("securityScope.stopAccessing"),
        QStringLiteral("monitor.setDirectory"),
        QStringLiteral("model.receivedFlag"),
        QStringLiteral("screenshotLocation.currentFolder"),
    };
    EXPECT_EQ(h.log.calls, expected);
    // The old folder's access is gone; the records left in it hold their own.
    const QHash<QUrl, int> held{{newFolder, 1}, {url(recordA), 1}, {url(recordB), 1}, {url(recordC), 1}};
    EXPECT_EQ(openAccess(), held);
    EXPECT_EQ(model.items().front().fileBookmark, FakeSecurityScopeAccess::bookmarkOf(url(recordA)));
    EXPECT_EQ(model.watchFolderURL(), newFolder);
    EXPECT_EQ(model.folderAccessURL(), newFolder);
    EXPECT_EQ(h.monitor->directories.back(), newFolder);
    EXPECT_FALSE(model.watchFolderHasReceivedScreenshot());
    EXPECT_EQ(h.preferences->value(QStringLiteral("quillfern.watch-folder-received-screenshot")), PreferenceStore::Value(false));
    EXPECT_TRUE(model.locationCheckTask());
    // The switch starts a reconcile of every record.
    EXPECT_TRUE(model.reconcileTask()) << "every record is reconciled";
    EXPECT_EQ(writes.count(), 1);

    // With a run going, the next request joins the queued one, for every record.
    h.watchFolderStore->saved.clear();
    // A reconcile is still running from the switch, so this request is queued.
    model.reconcileItem(recordA);
    ASSERT_TRUE(model.queuedReconcile());
    // Using the same folder again saves it and joins the queued reconcile, widening it to every
    // record.
    model.useWatchFolder(newFolder, Scope::settings);
    ASSERT_TRUE(model.queuedReconcile());
    // An empty ids means every record.
    EXPECT_FALSE(model.queuedReconcile()->ids) << "the same folder again runs every step";
    EXPECT_EQ(h.watchFolderStore->saved, std::vector<QUrl>{newFolder});
    // Reusing the current folder starts no net new access.
    EXPECT_EQ(openAccess(), held);
}

// When saving access fails, the error goes to the given scope, naming the folder. The only call
// made is the save attempt, and records, access, record file and reconcile stay as they were.
TEST_F(AppModelWatchFolderTest, AFolderWhoseAccessCannotBeStoredChangesNothing)
{
    for (const Scope scope : {Scope::settings, Scope::prompt}) {
        SCOPED_TRACE(int(scope));
        ModelHarness& scene = h;
        // Both passes share one harness. The first pass starts it, and the second reuses the model
        // already made.
        AppModel& model = scene.model ? *scene.model : started();
        // Every save throws EACCES.
        scene.watchFolderStore->onSave = [](const QUrl& folder) { throw FileSystemError{EACCES, folder.toLocalFile()}; };
        scene.log.calls.clear();
        const auto items = model.items();
        const auto accessBefore = openAccess();
        RecordFileWrites writes(scene.recordPath);

        // A name with quotes and a line break. The message quotes it verbatim between curly
        // quotes.
        model.useWatchFolder(h.file("Quoted \"Shots\"\nnew"), scope);

        // The prompt scope reports through promptError; settings through settingsError.
        const std::optional<ScopedError> error = scope == Scope::prompt ? model.promptError() : model.settingsError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->title, QStringLiteral("Couldn’t Use Folder"));
        EXPECT_EQ(error->message, QStringLiteral("Quillfern couldn’t save access to “Quoted \"Shots\"\nnew”. It is still "
                                                 "watching the previous folder. Choose the folder again."));
        EXPECT_EQ(scene.log.calls, QStringList{QStringLiteral("watchFolderStore.saveFolder")});
        EXPECT_EQ(model.watchFolderURL(), oldFolder);
        EXPECT_EQ(model.items(), items);
        EXPECT_EQ(openAccess(), accessBefore);
        EXPECT_EQ(writes.count(), 0);
        EXPECT_FALSE(model.reconcileTask());
    }
}

// Switching away, back, and to the same folder again must leave every start matched by a stop.
TEST_F(AppModelWatchFolderTest, AccessStaysBalancedThroughFolderChanges)
{
    AppModel& model = started();
    model.useWatchFolder(newFolder, Scope::settings);
    h.settle();
    model.useWatchFolder(oldFolder, Scope::settings);
    h.settle();
    model.useWatchFolder(oldFolder, Scope::settings);
    h.settle();

    // The folder's own access, and one for the record that lives elsewhere: nothing leaks.
    EXPECT_EQ(openAccess(), (QHash<QUrl, int>{{oldFolder, 1}, {url(recordC), 1}}));
    EXPECT_EQ(model.itemAccess(), (QHash<QUuid, QUrl>{{recordC, url(recordC)}}));

    // Removing records stops their item access; only the folder's own remains.
    model.removeRecords({recordA, recordB, recordC});
    EXPECT_EQ(openAccess(), (QHash<QUrl, int>{{oldFolder, 1}}));
}

// retryWatchFolder follows the bookmark to its new location and rewrites record paths under the
// old folder. The received flag and screenshot location are kept.
TEST_F(AppModelWatchFolderTest, FollowingARenamedFolderRewritesOnlyThePathsInsideIt)
{
    h.watchFolderStore->folder = oldFolder;
    h.records.writeRecords({RecordBuilder().id(recordA).url(h.file("old/a.png")),
                            RecordBuilder().id(recordB).url(h.file("old/sub/b.png")),
                            RecordBuilder().id(recordC).url(h.file("old-other/c.png"))});
    h.preferences->preset(QStringLiteral("quillfern.watch-folder-received-screenshot"), true);
    AppModel& model = h.start();
    const std::optional<QUrl> savedTo = model.macOSScreenshotFolder();
    // The stored bookmark now resolves to "new", as after a rename.
    h.watchFolderStore->folder = newFolder;
    h.log.calls.clear();
    RecordFileWrites writes(h.recordPath);

    model.retryWatchFolder();

    EXPECT_EQ(url(recordA), h.file("new/a.png"));
    EXPECT_EQ(url(recordB), h.file("new/sub/b.png"));
    EXPECT_EQ(url(recordC), h.file("old-other/c.png"));
    EXPECT_EQ(model.watchFolderURL(), newFolder);
    EXPECT_EQ(h.monitor->directories.back(), newFolder);
    // value() gives 0 for a URL no longer in the map, so the old folder's access is balanced.
    EXPECT_EQ(openAccess().value(oldFolder), 0);
    EXPECT_EQ(openAccess().value(newFolder), 1);
    EXPECT_TRUE(model.reconcileTask());
    EXPECT_EQ(writes.count(), 1);
    // What belongs to the person's choice of folder stays.
    EXPECT_TRUE(model.watchFolderHasReceivedScreenshot());
    EXPECT_EQ(model.macOSScreenshotFolder(), savedTo);
    // Unlike useWatchFolder, following a rename does not read the screenshot location again.
    EXPECT_FALSE(h.log.calls.contains(QStringLiteral("screenshotLocation.currentFolder")));
}

// retryWatchFolder changes no record, watcher directory or record file in these cases.
TEST(AppModelWatchFolder, FollowingDoesNothingUnlessTheBookmarkLeadsToAnotherReachableFolder)
{
    struct Case {
        const char* name;
        std::function<void(ModelHarness&, const QUrl& newFolder)> arrange;
        // Every row starts the model unless it says otherwise.
        bool starts = true;
    };
    const Case cases[] = {
        {"not started", [](ModelHarness&, const QUrl&) {}, false},
        {"no watched folder", [](ModelHarness& h, const QUrl&) { h.model->openWatchFolder(std::nullopt); }},
        {"bookmark does not resolve", [](ModelHarness& h, const QUrl&) { h.watchFolderStore->folder.reset(); }},
        {"same path, written otherwise",
         [](ModelHarness& h, const QUrl&) { h.watchFolderStore->folder = h.file("old/sub/../"); }},
        {"new folder unreachable", [](ModelHarness& h, const QUrl& to) { h.unreachableFolders.insert(to); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ModelHarness scene;
        const QUrl from = scene.file("old");
        const QUrl to = scene.file("new");
        scene.watchFolderStore->folder = from;
        scene.records.writeRecords({RecordBuilder().id(recordA).url(scene.file("old/a.png"))});
        AppModel& model = scene.make();
        if (row.starts) {
            model.start();
            scene.settle();
        }
        // Set after start so start saw "old". Each row's arrange may then undo or spoil this.
        scene.watchFolderStore->folder = to;
        row.arrange(scene, to);
        // Snapshot, so the check below shows retry moved the watcher nowhere.
        const auto directories = scene.monitor->directories;
        RecordFileWrites writes(scene.recordPath);

        model.retryWatchFolder();

        EXPECT_EQ(model.items().front().url, scene.file("old/a.png"));
        EXPECT_EQ(scene.monitor->directories, directories);
        EXPECT_EQ(writes.count(), 0);
    }
}

// On real files: the live bookmark store and bookmarks over an in-memory preference store.
TEST(AppModelWatchFolderOnDisk, RenamingTheWatchedFolderAndRetryingRewritesTheRecordPaths)
{
    ServicesTemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // Canonical so the expected URLs carry no links and can be compared with the folder the live
    // store resolves after the rename.
    const QString base = QDir(home.path()).canonicalPath();
    const QString folder = base + QStringLiteral("/Shots");
    const QString renamed = base + QStringLiteral("/Shots 2024");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the file's existence matters. Analysis is off, so its contents are never read.
    writeAll(folder + QStringLiteral("/a.png"), "png");

    ModelHarness h;
    // The records on disk are compared with the model's: no analysis writes them later.
    h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
    // One live scope shared by the store and the model, so the counts at the end cover every
    // access from both.
    auto scope = std::make_shared<LiveSecurityScopeAccess>();
    auto store = std::make_shared<LiveWatchFolderStore>(h.preferences, scope);
    // Saved before the model is made, so start finds a bookmark for the folder.
    store->saveFolder(QUrl::fromLocalFile(folder));
    AppModelDependencies d = h.diskDependencies(scope);
    d.watchFolderStore = store;
    AppModel& model = h.make(std::move(d));
    model.start();
    h.settle();
    h.monitor->reportScreenshot(QUrl::fromLocalFile(folder + QStringLiteral("/a.png")));
    ASSERT_EQ(model.items().size(), 1u);

    // The bookmark saved above still leads to the folder under its new name.
    ASSERT_TRUE(QDir().rename(folder, renamed));
    // The watcher finds its folder gone; the model follows the bookmark.
    h.monitor->reportStatus(WatcherStatus::notFound);
    h.settle();

    EXPECT_EQ(model.watchFolderURL(), QUrl::fromLocalFile(renamed));
    EXPECT_EQ(model.items().front().url, QUrl::fromLocalFile(renamed + QStringLiteral("/a.png")));
    EXPECT_EQ(h.monitor->directories.back(), QUrl::fromLocalFile(renamed));
    // The rewritten paths were written to the record file, not only changed in memory.
    EXPECT_EQ(h.dependencies().recordStore->load().items, model.items());
    // The new folder's access, and nothing left from the old path.
    EXPECT_EQ(scope->accessStarts() - scope->accessStops(), 1) << "the renamed folder's access only";
}

} // namespace
} // namespace quillfern
