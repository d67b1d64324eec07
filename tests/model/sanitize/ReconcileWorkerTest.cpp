// The reconcile worker on a real folder: the order of its rules, the identity search and the
// folder index, with the live identity, bookmarks and file probes.

#include "model/ReconcileWorker.h"

#include "platform/FolderLook.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "watcher/FileProbes.h"
#include "watcher/ScreenshotInboxMonitor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using Present = ReconcileOutcome::Present;

// Builds a temporary tree of Shots (the watched folder), Trash and Elsewhere, with an environment
// that uses the live identity, existence and reachability probes. Trash membership is a
// path-prefix test and both cloud probes answer false; each test changes single fields of
// environment to vary one condition.
class ReconcileWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // Resolved once here so that URLs built by path() compare equal to the resolved paths the
        // worker produces.
        root = QDir(temporary.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Trash")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Elsewhere")));
        environment.watchFolder = url(QStringLiteral("Shots"));
        // Derived from the same URL as watchFolder; tests that re-point the folder must set or
        // reset both fields together.
        environment.watchFolderPaths = WatchFolderPaths::of(environment.watchFolder);
        // On by default; the Gone-versus-Unavailable test turns it off to show that without access
        // a missing file is only Unavailable.
        environment.hasFolderAccess = true;
        environment.scope = scope;
        const QString trash = path(QStringLiteral("Trash/"));
        // The trailing slash in the prefix keeps a sibling such as TrashOther out, and the Trash
        // folder itself is not in the Trash.
        environment.isInTrash = [trash](const QUrl& u) { return u.toLocalFile().startsWith(trash); };
        environment.fileIdentity = &FileIdentity::fromUrl;
        environment.fileExists = &fileExists;
        environment.isFolderReachable = &isFolderReachable;
        // Both cloud probes say no, so every Present outcome carries false cloud marks unless a
        // test replaces them.
        environment.isDataless = [](const QUrl&) { return false; };
        environment.isUbiquitous = [](const QUrl&) { return false; };
    }
    QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    // A file with content of its own size, so that identities differ by size too.
    FileIdentity make(const QString& relative, const QByteArray& content = "png")
    {
        writeAll(path(relative), content);
        // If the identity cannot be read, a default-constructed FileIdentity is returned rather
        // than failing here.
        return FileIdentity::fromUrl(url(relative)).value_or(FileIdentity{});
    }
    // Identity tests that rely on birth times skip when this probe's identity is incomplete; it
    // leaves probe.png in Elsewhere, outside the watched folder.
    bool recordsBirthTimes() { return make(QStringLiteral("Elsewhere/probe.png")).isComplete(); }
    void rename(const QString& from, const QString& to) { ASSERT_TRUE(QFile::rename(path(from), path(to))); }
    // Runs the worker on a single input; if the id got no outcome, value() yields a
    // default-constructed ReconcileOutcome after the failed expectation.
    ReconcileOutcome outcomeOf(const ReconcileInput& input)
    {
        const auto outcomes = reconcileOutcomes({input}, environment);
        EXPECT_TRUE(outcomes.contains(input.id));
        return outcomes.value(input.id);
    }

    QTemporaryDir temporary;
    QString root;
    // One scope object both makes the bookmarks in the tests and, through environment.scope,
    // resolves them in the worker.
    std::shared_ptr<LiveSecurityScopeAccess> scope = std::make_shared<LiveSecurityScopeAccess>();
    ReconcileEnvironment environment;
    // One id serves every case, since each outcomeOf call is a separate run.
    const QUuid id = QUuid::createUuid();
};

TEST_F(ReconcileWorkerTest, EachRuleDecidesInItsOrder)
{
    // A live file and its bookmark, used in the first case to show the Trash test on the recorded
    // path wins even over a bookmark to a file that exists.
    const FileIdentity shown = make(QStringLiteral("Shots/shown.png"));
    const QByteArray shownBookmark = scope->makeBookmark(url(QStringLiteral("Shots/shown.png")));
    // The content "renamed" gives this file a size unlike the others, and the bookmark is made
    // before the rename so that resolving it must follow to after.png.
    const FileIdentity renamed = make(QStringLiteral("Shots/before.png"), "renamed");
    const QByteArray renamedBookmark = scope->makeBookmark(url(QStringLiteral("Shots/before.png")));
    rename(QStringLiteral("Shots/before.png"), QStringLiteral("Shots/after.png"));
    make(QStringLiteral("Trash/trashed.png"));
    const QByteArray trashedBookmark = scope->makeBookmark(url(QStringLiteral("Trash/trashed.png")));
    make(QStringLiteral("Elsewhere/kept.png"));

    struct Case {
        const char* name;
        ReconcileInput input;
        ReconcileOutcome expected;
    };
    // Cases run from earliest rule to latest: a trashed recorded path, a bookmark into the Trash,
    // a bookmark that follows a rename and brings back a renewed bookmark, an unreadable bookmark
    // falling back on the path, and a missing file inside versus outside the reachable watched
    // folder (Gone{true} versus Unavailable).
    const Case cases[] = {
        {"the recorded path is in the Trash, before anything else",
         {id, url(QStringLiteral("Trash/trashed.png")), shownBookmark, shown},
         {ReconcileOutcome::Gone{}}},
        {"the bookmark leads into the Trash",
         {id, url(QStringLiteral("Shots/old.png")), trashedBookmark, std::nullopt},
         {ReconcileOutcome::Gone{}}},
        {"the bookmark follows a rename; the renewed bookmark comes along",
         {id, url(QStringLiteral("Shots/before.png")), renamedBookmark, renamed},
         {Present{url(QStringLiteral("Shots/after.png")), url(QStringLiteral("Shots/after.png")),
                  scope->makeBookmark(url(QStringLiteral("Shots/after.png"))),
                  FileIdentity::fromUrl(url(QStringLiteral("Shots/after.png"))), false, false, false}}},
        {"a bookmark that is no bookmark falls back on the path",
         {id, url(QStringLiteral("Elsewhere/kept.png")), QByteArray("garbage"), std::nullopt},
         {Present{url(QStringLiteral("Elsewhere/kept.png")), std::nullopt, std::nullopt,
                  FileIdentity::fromUrl(url(QStringLiteral("Elsewhere/kept.png"))), false, false, false}}},
        {"a file missing from the reachable watched folder is gone",
         {id, url(QStringLiteral("Shots/missing.png")), std::nullopt, std::nullopt},
         {ReconcileOutcome::Gone{true}}},
        {"a file missing elsewhere may come back",
         {id, url(QStringLiteral("Elsewhere/missing.png")), std::nullopt, std::nullopt},
         {ReconcileOutcome::Unavailable{}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcomeOf(c.input), c.expected) << c.name;
}

TEST_F(ReconcileWorkerTest, GoneIsToldFromUnavailableByWhereTheFileLivedAndWhetherTheFolderIsThere)
{
    // The missing file is asked for both by the folder's real path and through a link to it; both
    // are Gone because the worker compares resolved paths.
    const ReconcileInput inFolder{id, url(QStringLiteral("Shots/missing.png")), std::nullopt, std::nullopt};
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Shots")), path(QStringLiteral("ShotsLink"))));
    const ReconcileInput throughLink{id, url(QStringLiteral("ShotsLink/missing.png")), std::nullopt, std::nullopt};
    EXPECT_TRUE(outcomeOf(inFolder).isGone());
    EXPECT_TRUE(outcomeOf(throughLink).isGone());

    // Each copy withdraws one condition for proving absence: access, reachability or a watched
    // folder at all.
    ReconcileEnvironment noAccess = environment;
    noAccess.hasFolderAccess = false;
    ReconcileEnvironment unreachable = environment;
    unreachable.isFolderReachable = [](const QUrl&) { return false; };
    ReconcileEnvironment noFolder = environment;
    // Both folder fields are reset together, since the worker reads the resolved paths as well as
    // the URL.
    noFolder.watchFolder.reset();
    noFolder.watchFolderPaths.reset();
    // Any one of the three missing conditions is enough to turn Gone into Unavailable.
    for (const ReconcileEnvironment& e : {noAccess, unreachable, noFolder})
        EXPECT_TRUE(reconcileOutcomes({inFolder}, e).value(id).isUnavailable());
}

TEST_F(ReconcileWorkerTest, TheIdentitySearchTakesTheFirstListedUntrackedMatch)
{
    if (!recordsBirthTimes())
        GTEST_SKIP() << "this file system records no birth times, so no identity is complete";
    // The identity is read before the extra names exist; a hard link keeps the same file number,
    // size and times, so both names match it.
    const FileIdentity original = make(QStringLiteral("Shots/original.png"));
    // Two more names of the same file: the identity search finds every one.
    ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("Shots/original.png"))).constData(),
                     QFile::encodeName(path(QStringLiteral("Shots/second.png"))).constData()), 0);
    // After the rename the recorded path is empty, and first.png and second.png are the only image
    // files in Shots.
    rename(QStringLiteral("Shots/original.png"), QStringLiteral("Shots/first.png"));
    const ReconcileInput input{id, url(QStringLiteral("Shots/original.png")), std::nullopt, original};

    // The worker's choice is checked against the monitor's own listing order, not against
    // alphabetical order.
    const auto listed = ScreenshotInboxMonitor::listImageFiles(path(QStringLiteral("Shots")));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    const QString firstListed = listed->at(0).url;
    const QString secondListed = listed->at(1).url;

    // Found through the identity search: foundByIdentity is set, and scopedURL is empty because
    // the input has no bookmark.
    ReconcileOutcome outcome = outcomeOf(input);
    const Present* found = outcome.present();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url, QUrl::fromLocalFile(firstListed));
    EXPECT_TRUE(found->foundByIdentity);
    EXPECT_FALSE(found->scopedURL);
    EXPECT_EQ(found->identity, FileIdentity::fromPath(firstListed));

    // A name another record tracks is never taken.
    environment.trackedPaths.insert(firstListed);
    // With first.png tracked by another record, the search moves to the next listed match; with
    // both tracked, none is left and the record is Gone.
    outcome = outcomeOf(input);
    found = outcome.present();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url, QUrl::fromLocalFile(secondListed));
    environment.trackedPaths.insert(secondListed);
    EXPECT_TRUE(outcomeOf(input).isGone());

    // Without a birth time the volume, the file number and the size must all agree.
    FileIdentity incomplete = original;
    // Without a birth time the match falls back on volume, file number and size; trackedPaths is
    // cleared so both names are candidates again.
    incomplete.creationDate.reset();
    environment.trackedPaths.clear();
    outcome = outcomeOf({id, input.url, std::nullopt, incomplete});
    ASSERT_TRUE(outcome.present());
    EXPECT_EQ(outcome.present()->url, QUrl::fromLocalFile(firstListed));
    // Changing only the size is enough to break that fallback match.
    incomplete.size = *incomplete.size + 1;
    EXPECT_TRUE(outcomeOf({id, input.url, std::nullopt, incomplete}).isGone());
}

TEST_F(ReconcileWorkerTest, AFileMovedIntoASubfolderIsFoundButNotBehindHiddenNamesLinksOrDepth)
{
    // A year/month pair, a hidden folder and a chain five folders deep for the depth limit.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/2026/12")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/.hidden")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/a/b/c/d/e")));
    struct Case {
        const char* name;
        QString movedTo;
        bool found;
    };
    // The search reaches a file four folders below Shots but not five, and never looks inside a
    // folder whose name starts with a dot.
    const Case cases[] = {
        {"a subfolder", QStringLiteral("Shots/2026/12/moved.png"), true},
        {"four levels down", QStringLiteral("Shots/a/b/c/d/moved.png"), true},
        {"five levels down", QStringLiteral("Shots/a/b/c/d/e/moved.png"), false},
        {"a hidden folder", QStringLiteral("Shots/.hidden/moved.png"), false},
    };
    for (const Case& c : cases) {
        // Each case's own name is the content, so the file is new each time; it is removed at the
        // end so no earlier case's file can be found.
        const FileIdentity identity = make(QStringLiteral("Shots/moved.png"), c.name);
        rename(QStringLiteral("Shots/moved.png"), c.movedTo);
        // The record always asks for Shots/moved.png, which is empty after the rename, so only the
        // identity search can find it.
        const ReconcileOutcome outcome = outcomeOf({id, url(QStringLiteral("Shots/moved.png")), std::nullopt, identity});
        if (c.found) {
            ASSERT_TRUE(outcome.present()) << c.name;
            EXPECT_EQ(outcome.present()->url, url(c.movedTo)) << c.name;
            EXPECT_TRUE(outcome.present()->foundByIdentity) << c.name;
        } else {
            EXPECT_TRUE(outcome.isGone()) << c.name;
        }
        ASSERT_TRUE(QFile::remove(path(c.movedTo)));
    }
    // A link to a folder outside is not followed into it.
    const FileIdentity outside = make(QStringLiteral("Elsewhere/outside.png"));
    // The link lies inside Shots but points at Elsewhere, which holds a file with the record's
    // identity; since the search does not follow it, the record is Gone.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Elsewhere")), path(QStringLiteral("Shots/link"))));
    EXPECT_TRUE(outcomeOf({id, url(QStringLiteral("Shots/outside.png")), std::nullopt, outside}).isGone());
}

TEST_F(ReconcileWorkerTest, AFileOutOfSightOrAFolderNotTheOneChosenIsNeverGone)
{
    const ReconcileInput missing{id, url(QStringLiteral("Shots/missing.png")), std::nullopt, std::nullopt};
    // The real absence probe and folder look replace the defaults, and the watched folder's
    // identity is taken now, before it is replaced below.
    environment.isFileAbsent = &isFileAbsent;
    environment.lookAtFolder = [](const QUrl& u) { return FolderLook::at(u.toLocalFile()); };
    environment.watchFolderIdentity = FolderLook::at(path(QStringLiteral("Shots"))).identity;
    EXPECT_TRUE(outcomeOf(missing).isGone());

    ReconcileEnvironment refused = environment;
    // An absence probe that will not confirm absence keeps the record Unavailable even though the
    // file does not exist.
    refused.isFileAbsent = [](const QUrl&) { return false; };
    EXPECT_TRUE(reconcileOutcomes({missing}, refused).value(id).isUnavailable());

    // The folder moved away and another made under its name.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Shots"), QStringLiteral("Moved")));
    // The new Shots has a path that still resolves, but its folder identity no longer matches
    // watchFolderIdentity, so absence there proves nothing.
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
    EXPECT_TRUE(outcomeOf(missing).isUnavailable());
}

TEST_F(ReconcileWorkerTest, AFolderThatGoesDuringTheRunMakesNoRecordGone)
{
    // Many records of the folder, each missing: the run's first look at the folder found it there.
    std::vector<ReconcileInput> inputs;
    // Two thousand records whose files never existed, each named by its number so every path
    // differs.
    for (int n = 0; n < 2000; ++n)
        inputs.push_back({QUuid::createUuid(), url(QStringLiteral("Shots/gone %1.png").arg(n)), std::nullopt, std::nullopt});
    const FileIdentity kept = make(QStringLiteral("Shots/kept.png"));
    // The one present record goes last; the loop below checks every input except it.
    inputs.push_back({id, url(QStringLiteral("Shots/kept.png")), std::nullopt, kept});
    environment.isFileAbsent = &isFileAbsent;
    environment.lookAtFolder = [](const QUrl& u) { return FolderLook::at(u.toLocalFile()); };
    environment.watchFolderIdentity = FolderLook::at(path(QStringLiteral("Shots"))).identity;

    struct Case {
        const char* name;
        // Done once every record is examined, before the verdict.
        std::function<void()> meanwhile;
        bool missingAreGone;
    };
    const Case cases[] = {
        {"the folder stays", [] {}, true},
        {"the folder is taken away", [this] { ASSERT_TRUE(QDir(root).rename(QStringLiteral("Shots"), QStringLiteral("Away"))); }, false},
        {"another folder takes its name",
         [this] {
             ASSERT_TRUE(QDir(root).rename(QStringLiteral("Shots"), QStringLiteral("Away")));
             ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Shots")));
         },
         false},
    };
    for (const Case& c : cases) {
        // The hook runs after every record has been examined and before the verdict, so it changes
        // the folder between the first look and the final check.
        environment.afterExamination = c.meanwhile;
        const ReconcileOutcomes outcomes = reconcileOutcomes(inputs, environment);
        // Every input gets an outcome whatever happens to the folder meanwhile.
        ASSERT_EQ(outcomes.size(), qsizetype(inputs.size())) << c.name;
        for (std::size_t n = 0; n + 1 < inputs.size(); ++n) {
            const ReconcileOutcome& outcome = outcomes[inputs[n].id];
            // Missing records are Gone only if the folder is still the one first seen; if it was
            // moved away or replaced, none of them are.
            if (c.missingAreGone)
                EXPECT_EQ(outcome, ReconcileOutcome{ReconcileOutcome::Gone{true}}) << c.name;
            else
                EXPECT_TRUE(outcome.isUnavailable()) << c.name;
        }
        // What was found stays found.
        EXPECT_TRUE(outcomes[id].present()) << c.name;
        // Puts the original Shots back, with its identity, so the next case starts from the same
        // folder; the replacement folder is removed first.
        if (QDir(path(QStringLiteral("Away"))).exists()) {
            QDir(path(QStringLiteral("Shots"))).removeRecursively();
            ASSERT_TRUE(QDir(root).rename(QStringLiteral("Away"), QStringLiteral("Shots")));
        }
    }
}

TEST_F(ReconcileWorkerTest, AnotherFileUnderTheRecordsNameIsNeverTheRecordsFile)
{
    // The record's own file is moved aside and a different file with other content, and so another
    // size, takes its name.
    const FileIdentity own = make(QStringLiteral("Shots/shot.png"), "the screenshot");
    const QByteArray bookmark = scope->makeBookmark(url(QStringLiteral("Shots/shot.png")));
    rename(QStringLiteral("Shots/shot.png"), QStringLiteral("Shots/renamed.png"));
    const FileIdentity other = make(QStringLiteral("Shots/shot.png"), "another picture");
    FileIdentity withoutBirthTime = own;
    withoutBirthTime.creationDate.reset();

    struct Case {
        const char* name;
        ReconcileInput input;
        QUrl foundAt;
        std::optional<FileIdentity> foundIdentity;
    };
    // With any identity known, the record follows its own file to renamed.png rather than taking
    // the file at its name; with none, whatever sits at the name is taken.
    const Case cases[] = {
        {"found by its identity rather than held at its name", {id, url(QStringLiteral("Shots/shot.png")), std::nullopt, own},
         url(QStringLiteral("Shots/renamed.png")), FileIdentity::fromUrl(url(QStringLiteral("Shots/renamed.png")))},
        {"the same without a birth time", {id, url(QStringLiteral("Shots/shot.png")), std::nullopt, withoutBirthTime},
         url(QStringLiteral("Shots/renamed.png")), FileIdentity::fromUrl(url(QStringLiteral("Shots/renamed.png")))},
        {"its bookmark leads to it too", {id, url(QStringLiteral("Shots/shot.png")), bookmark, own},
         url(QStringLiteral("Shots/renamed.png")), FileIdentity::fromUrl(url(QStringLiteral("Shots/renamed.png")))},
        {"a record that knows no identity takes what is at its name", {id, url(QStringLiteral("Shots/shot.png")), std::nullopt, std::nullopt},
         url(QStringLiteral("Shots/shot.png")), other},
    };
    for (const Case& c : cases) {
        const ReconcileOutcome outcome = outcomeOf(c.input);
        ASSERT_TRUE(outcome.present()) << c.name;
        EXPECT_EQ(outcome.present()->url, c.foundAt) << c.name;
        EXPECT_EQ(outcome.present()->identity, c.foundIdentity) << c.name;
    }

    // Its own file found nowhere: the record stays at its name with what is there, which the
    // apply step does not let it take.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Shots/renamed.png"))));
    // With renamed.png removed, the outcome still points at shot.png but carries the other file's
    // identity, and isRecordedFile rejects it.
    const ReconcileOutcome outcome = outcomeOf({id, url(QStringLiteral("Shots/shot.png")), std::nullopt, own});
    ASSERT_TRUE(outcome.present());
    EXPECT_EQ(outcome.present()->url, url(QStringLiteral("Shots/shot.png")));
    EXPECT_FALSE(isRecordedFile(own, *outcome.present()->identity));
}

// A file missing from a subfolder or from outside the watched folder proves nothing by its absence;
// the Trash holding the record's own file, trashed from the record's path, does. Another file
// trashed from there, or a record that knows no identity, proves nothing either.
TEST_F(ReconcileWorkerTest, AMissingRecordIsGoneOnlyWhenTheTrashHoldsItsOwnFileFromItsPath)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Shots/Old")));
    // Each file is created outside the Trash and then moved in, so the identity read beforehand is
    // the one now held in the Trash.
    const FileIdentity own = make(QStringLiteral("Elsewhere/shot.png"), "the screenshot");
    rename(QStringLiteral("Elsewhere/shot.png"), QStringLiteral("Trash/shot.png"));
    const FileIdentity inSubfolder = make(QStringLiteral("Shots/Old/shot.png"), "the screenshot in a subfolder");
    rename(QStringLiteral("Shots/Old/shot.png"), QStringLiteral("Trash/shot (2).png"));
    // A file in the Trash with none of the record's identity, used to show that a name trashed
    // from the path is not enough.
    make(QStringLiteral("Trash/other.png"), "another picture of that name");
    const QUrl outside = url(QStringLiteral("Elsewhere/shot.png"));
    const QUrl below = url(QStringLiteral("Shots/Old/shot.png"));

    struct Case {
        const char* name;
        ReconcileInput input;
        // What the Trash says was trashed from the record's path.
        std::vector<QString> trashedFromIt;
        ReconcileOutcome expected;
    };
    const Case cases[] = {
        {"its own file, from outside the watched folder", {id, outside, std::nullopt, own}, {QStringLiteral("Trash/shot.png")},
         {ReconcileOutcome::Gone{}}},
        {"its own file, from a subfolder", {id, below, std::nullopt, inSubfolder}, {QStringLiteral("Trash/shot (2).png")},
         {ReconcileOutcome::Gone{}}},
        {"its own file after another of that name", {id, outside, std::nullopt, own},
         {QStringLiteral("Trash/other.png"), QStringLiteral("Trash/shot.png")}, {ReconcileOutcome::Gone{}}},
        {"another file of that name", {id, outside, std::nullopt, own}, {QStringLiteral("Trash/other.png")},
         {ReconcileOutcome::Unavailable{}}},
        {"its own file, trashed from another path", {id, below, std::nullopt, inSubfolder}, {}, {ReconcileOutcome::Unavailable{}}},
        {"a record that knows no identity", {id, outside, std::nullopt, std::nullopt}, {QStringLiteral("Trash/shot.png")},
         {ReconcileOutcome::Unavailable{}}},
    };
    for (const Case& c : cases) {
        int asked = 0;
        // The fake Trash lookup answers only for the record's own URL, with the case's listed
        // items, and counts how many times it was called.
        environment.trashedFrom = [&](const std::vector<QUrl>& urls) {
            ++asked;
            QHash<QUrl, std::vector<QUrl>> found;
            for (const QUrl& each : urls) {
                // An empty list adds no entry, so the lookup answers with nothing for that URL.
                if (each == c.input.url && !c.trashedFromIt.empty()) {
                    for (const QString& item : c.trashedFromIt)
                        found[each].push_back(url(item));
                }
            }
            return found;
        };
        // The Trash is asked once for a record that knows its identity and never for one that does
        // not, which stays Unavailable.
        EXPECT_EQ(outcomeOf(c.input), c.expected) << c.name;
        EXPECT_EQ(asked, c.input.identity ? 1 : 0) << c.name;
    }

    // The Trash is asked once for every record a run found missing, and not for one found.
    int asked = 0;
    // In one run the lookup receives the URLs of every missing record in input order, and nothing
    // for the file found present.
    environment.trashedFrom = [&](const std::vector<QUrl>& urls) {
        ++asked;
        EXPECT_EQ(urls, (std::vector<QUrl>{outside, below}));
        // Only the outside record gets an answer; the subfolder record, absent from a subfolder
        // and without a Trash answer, stays Unavailable.
        return QHash<QUrl, std::vector<QUrl>>{{outside, {url(QStringLiteral("Trash/shot.png"))}}};
    };
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    const FileIdentity there = make(QStringLiteral("Elsewhere/there.png"), "there");
    const ReconcileOutcomes outcomes = reconcileOutcomes(
        {{id, outside, std::nullopt, own}, {second, below, std::nullopt, inSubfolder},
         {third, url(QStringLiteral("Elsewhere/there.png")), std::nullopt, there}},
        environment);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(outcomes.value(id).isGone());
    EXPECT_TRUE(outcomes.value(second).isUnavailable());
    EXPECT_TRUE(outcomes.value(third).present());
}

TEST_F(ReconcileWorkerTest, AnIdsFirstRecordDecidesItsOutcome)
{
    const FileIdentity first = make(QStringLiteral("Shots/first.png"), "first");
    make(QStringLiteral("Elsewhere/second.png"), "second");
    // Two inputs share one id; the outcome comes from the first, and the second's existing file is
    // ignored.
    const ReconcileOutcomes outcomes = reconcileOutcomes(
        {{id, url(QStringLiteral("Shots/first.png")), std::nullopt, first},
         {id, url(QStringLiteral("Elsewhere/second.png")), std::nullopt, std::nullopt}},
        environment);
    ASSERT_TRUE(outcomes.value(id).present());
    EXPECT_EQ(outcomes.value(id).present()->url, url(QStringLiteral("Shots/first.png")));
}

// exFAT keeps no birth times and, read through FUSE, lists no file numbers: a file with a record's
// size and times may be the record's file renamed or a copy the person made (cp -p) before removing
// it. The record follows a rename the watcher saw as one, and nothing else that agrees with it.
TEST_F(ReconcileWorkerTest, OnExfatARecordFollowsOnlyARenameSeenAsOne)
{
    // The test needs an exFAT volume mounted through FUSE and skips with the harness's reason when
    // none is available.
    testing::ExfatFuseStick drive;
    if (!drive.mounted())
        GTEST_SKIP() << drive.refusal().toStdString();
    const QString shots = drive.path() + QStringLiteral("/Shots");
    ASSERT_TRUE(QDir().mkpath(shots + QStringLiteral("/2026")));
    environment.watchFolder = QUrl::fromLocalFile(shots);
    // Both folder fields are re-pointed at the drive so that the missing file lies inside the
    // watched folder there.
    environment.watchFolderPaths = WatchFolderPaths::of(*environment.watchFolder);
    const auto at = [&](const QString& name) { return shots + QLatin1Char('/') + name; };
    // Writes the content and sets both access and modification times to the given second, so a
    // copy can match the original's time exactly.
    const auto put = [&](const QString& name, const QByteArray& content, std::int64_t seconds) {
        writeAll(at(name), content);
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at(name)).constData(), times, 0), 0);
    };
    struct Case {
        const char* name;
        // What became of the screenshot, by the name it has now.
        const char* now;
        // The watcher saw it renamed there.
        bool seen;
        // Beside it, a copy with its size and time that no record holds.
        bool twin;
        bool followed;
    };
    const Case cases[] = {
        {"renamed, and the watcher saw it", "Renamed.png", true, false, true},
        {"renamed where a copy agrees too, and the watcher saw it", "Renamed.png", true, true, true},
        {"renamed into a subfolder, which no rename event pairs", "2026/Screenshot.png", false, false, false},
        {"renamed while nothing watched", "Renamed.png", false, false, false},
        {"copied keeping its times and removed", "Renamed.png", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears names left by the previous case; failed removals of names that are not there are
        // ignored.
        for (const QString& name : {QStringLiteral("Screenshot.png"), QStringLiteral("Renamed.png"),
                                    QStringLiteral("Copy.png"), QStringLiteral("2026/Screenshot.png")})
            QFile::remove(at(name));
        // Same size.png matches the screenshot's 14-byte length but is 100 seconds later, and Same
        // time.png matches its time but not its size, so neither agrees on both.
        put(QStringLiteral("Screenshot.png"), "the screenshot", 1'800'000'000);
        put(QStringLiteral("Same size.png"), "the screensho!", 1'800'000'100);
        put(QStringLiteral("Same time.png"), "another", 1'800'000'000);
        const QUrl old = QUrl::fromLocalFile(at(QStringLiteral("Screenshot.png")));
        // The bookmark and identity are taken before the rename; even with a bookmark, the cases
        // below are followed only when the watcher saw the rename.
        const ReconcileInput input{id, old, scope->makeBookmark(old), FileIdentity::fromUrl(old)};
        ASSERT_TRUE(input.identity);
        ASSERT_TRUE(QFile::rename(at(QStringLiteral("Screenshot.png")), at(QString::fromLatin1(c.now))));
        environment.seenRenames.clear();
        if (c.seen)
            environment.seenRenames.insert(at(QStringLiteral("Screenshot.png")), at(QString::fromLatin1(c.now)));
        if (c.twin)
            put(QStringLiteral("Copy.png"), "the screenshot", 1'800'000'000);

        const ReconcileOutcome outcome = outcomeOf(input);
        if (!c.followed) {
            // The streamed message is evaluated only if the expectation fails, which is when
            // present() is non-null.
            EXPECT_FALSE(outcome.present()) << outcome.present()->url.toLocalFile().toStdString();
            continue;
        }
        ASSERT_TRUE(outcome.present());
        EXPECT_EQ(outcome.present()->url, QUrl::fromLocalFile(at(QString::fromLatin1(c.now))));
    }
}

TEST(RecordedFile, AFileIsTheRecordsOnlyWhenItAgreesWithAllItRecorded)
{
    // The identity read from disk: file number 7, size 100 and modification time 50 seconds; each
    // copy below changes one of these.
    const FileIdentity read{QStringLiteral("00fd01"), 7, std::nullopt, 100, Date::fromUnixSeconds(50)};
    FileIdentity otherSize = read;
    otherSize.size = 101;
    FileIdentity otherTime = read;
    otherTime.modificationDate = Date::fromUnixSeconds(51);
    FileIdentity otherFile = read;
    otherFile.file = 8;
    // Only the file number is recorded, as older record files kept it; fields a record left empty
    // are not compared.
    const FileIdentity olderRecordFile{std::nullopt, 7, std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        std::optional<FileIdentity> recorded;
        bool taken;
    };
    // A file is taken only when every field the record holds agrees; a record holding nothing
    // takes any file.
    const Case cases[] = {
        {"the same file", read, true},
        {"another size", otherSize, false},
        {"written later", otherTime, false},
        {"another file number", otherFile, false},
        {"nothing recorded", std::nullopt, true},
        {"the file number alone, as older record files kept it", olderRecordFile, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRecordedFile(c.recorded, read), c.taken) << c.name;
}

TEST_F(ReconcileWorkerTest, TheFolderIndexHoldsRegularImageFilesOnly)
{
    // The upper-case extension still counts as an image; the GIF, the dot-named file, the folder
    // named like a PNG and the link to upper.PNG are all left out.
    const FileIdentity upper = make(QStringLiteral("Shots/upper.PNG"));
    make(QStringLiteral("Shots/animation.gif"));
    make(QStringLiteral("Shots/.hidden.png"));
    ASSERT_TRUE(QDir(path(QStringLiteral("Shots"))).mkdir(QStringLiteral("folder.png")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Shots/upper.PNG")), path(QStringLiteral("Shots/link.png"))));

    const WatchFolderIndex index = watchFolderIndex(environment);
    // The index maps a file number to the names it has, here the single entry for upper.PNG.
    EXPECT_EQ(index, (WatchFolderIndex{{upper.file, {QStringLiteral("upper.PNG")}}}));

    ReconcileEnvironment missing = environment;
    missing.watchFolderPaths = WatchFolderPaths::of(url(QStringLiteral("NoSuchFolder")));
    // A folder that does not exist yields an empty index rather than an error.
    EXPECT_TRUE(watchFolderIndex(missing).isEmpty());
}

TEST_F(ReconcileWorkerTest, CloudMarksComeFromTheProbesOfTheFileFound)
{
    make(QStringLiteral("Elsewhere/cloud.png"));
    make(QStringLiteral("Elsewhere/local.png"));
    // Only local.png is reported as having its data on disk, and only cloud.png as stored in the
    // cloud; the outcome takes both marks from the file that was found.
    environment.isDataless = [](const QUrl& u) { return !u.fileName().startsWith(QLatin1String("local")); };
    environment.isUbiquitous = [](const QUrl& u) { return u.fileName().startsWith(QLatin1String("cloud")); };
    const ReconcileOutcome cloudOutcome = outcomeOf({id, url(QStringLiteral("Elsewhere/cloud.png")), {}, {}});
    const Present* cloud = cloudOutcome.present();
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(cloud->isEvicted);
    EXPECT_TRUE(cloud->isICloud);
    const ReconcileOutcome localOutcome = outcomeOf({id, url(QStringLiteral("Elsewhere/local.png")), {}, {}});
    const Present* local = localOutcome.present();
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->isEvicted);
    EXPECT_FALSE(local->isICloud);
}

TEST_F(ReconcileWorkerTest, AnInputWhoseProbeThrowsGetsNoOutcomeAndTheOthersGoOn)
{
    make(QStringLiteral("Elsewhere/fine.png"));
    // The Trash probe throws for bad.png alone, so the other input in the same run must still be
    // reconciled.
    environment.isInTrash = [](const QUrl& u) -> bool {
        if (u.fileName() == QLatin1String("bad.png"))
            throw std::runtime_error("probe failed");
        return false;
    };
    const QUuid bad = QUuid::createUuid();
    const auto outcomes = reconcileOutcomes({{bad, url(QStringLiteral("Elsewhere/bad.png")), {}, {}},
                                             {id, url(QStringLiteral("Elsewhere/fine.png")), {}, {}}},
                                            environment);
    // The input whose probe threw is left out of the results entirely instead of getting a default
    // outcome.
    EXPECT_FALSE(outcomes.contains(bad));
    ASSERT_TRUE(outcomes.contains(id));
    EXPECT_TRUE(outcomes.value(id).present());
}

} // namespace
} // namespace quillfern
