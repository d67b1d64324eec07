// Renames and moves act only on the record's own regular file, and the program's own renames only
// inside the watched folder: real files, folders, FIFOs and links in a temporary home.

#include "model/AppModel.h"

#include "model/BackgroundIssue.h"
#include "records/FilenameRules.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

// There are four ways to rename or move a record. The first, second and fourth are the person's
// own commands; auto-save is the program acting alone.
enum class GuardedAct { rename, moveAndRename, autoSave, suggestedNames };
// What the record's path holds when the action comes.
enum class GuardedPlace { ownFile, anotherFile, folder, fifo, outside, throughParentDots, throughLinkedParent };

// The text is used only in SCOPED_TRACE. The empty return after the switch covers values outside
// the enum.
const char* guardCaseName(GuardedAct act)
{
    switch (act) {
    case GuardedAct::rename:
        return "rename";
    case GuardedAct::moveAndRename:
        return "Move and Rename";
    case GuardedAct::autoSave:
        return "auto-save with the suggested name";
    case GuardedAct::suggestedNames:
        return "Use Suggested Name";
    }
    return "";
}

const char* guardCaseName(GuardedPlace at)
{
    switch (at) {
    case GuardedPlace::ownFile:
        return "the record's file";
    case GuardedPlace::anotherFile:
        return "another file";
    case GuardedPlace::folder:
        return "a folder";
    case GuardedPlace::fifo:
        return "a FIFO";
    case GuardedPlace::outside:
        return "its own file outside the folder";
    case GuardedPlace::throughParentDots:
        return "its own file outside, through ..";
    case GuardedPlace::throughLinkedParent:
        return "its own file outside, through a linked parent";
    }
    return "";
}

// lstat does not follow links, so a FIFO, a folder, a link or a dangling link at the path all
// count as something found.
bool guardFindsSomethingAt(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// One started model watching a real folder, with one pending record (and a second one, so that
// Use Suggested Name goes through its list).
class RenameGuardScene {
public:
    // The scene creates the Outside and Elsewhere folders and writes the screenshot either inside
    // the watched folder as Shot.png or outside it as victim.png. It then chooses the path the
    // record names, writes the records and presets, and starts the model. The swaps for
    // anotherFile, folder and fifo happen only after the start.
    explicit RenameGuardScene(GuardedPlace at)
    {
        QDir().mkpath(outside);
        QDir().mkpath(elsewhere);
        const bool outsideFile = at == GuardedPlace::outside || at == GuardedPlace::throughParentDots || at == GuardedPlace::throughLinkedParent;
        const QString real = outsideFile ? outside + QStringLiteral("/victim.png") : folder.path + QStringLiteral("/Shot.png");
        writeAll(real, "the screenshot");
        switch (at) {
        case GuardedPlace::throughParentDots:
            // As text, this path begins inside the watched folder, but its ".." steps lead out to
            // Outside.
            recordPath = folder.path + QStringLiteral("/../../Outside/victim.png");
            break;
        case GuardedPlace::throughLinkedParent:
            // folder/link points at Outside, so "link/victim.png" reads as a file inside the
            // folder while the file system resolves it outside.
            EXPECT_EQ(::symlink(QFile::encodeName(outside).constData(),
                                QFile::encodeName(folder.path + QStringLiteral("/link")).constData()),
                      0);
            recordPath = folder.path + QStringLiteral("/link/victim.png");
            break;
        default:
            recordPath = real;
        }
        // This is the directory that really holds the file. An in-place rename puts Renamed.png
        // here.
        realFolder = QFileInfo(real).path();
        const QUrl url = QUrl::fromLocalFile(recordPath);
        // The first record is pending and carries the identity of the file that is at its path at
        // this moment, plus the suggested name "Renamed". The second record, Unnamed.png, gives
        // Use Suggested Name a list of more than one record.
        h.records.writeRecords(
            {RecordBuilder().id(id).url(url).state(ScreenshotItem::State::pending).fileIdentity(*FileIdentity::fromUrl(url))
                 .suggestedName(QStringLiteral("Renamed")).imageDescription(QStringLiteral("A receipt.")),
             RecordBuilder().id(RecordBuilder::uuid(2)).url(folder.url(QStringLiteral("Unnamed.png")))
                 .state(ScreenshotItem::State::permanent)});
        // With auto-save on and suggested naming chosen, a prompt timeout renames the pending
        // record to "Renamed".
        h.preferences->preset(QStringLiteral("quillfern.popup-autosave"), true);
        h.preferences->preset(QStringLiteral("quillfern.popup-naming"), rawValue(ScreenshotNaming::suggested));
        folder.startModel(h);
        // Swapped in once the model has looked at the disk, as someone else would.
        const QString moved = folder.path + QStringLiteral("/Moved away.png");
        // The real file is moved aside to "Moved away.png", and its path then holds another file,
        // a folder with a file inside, or a FIFO. The record's stored identity no longer matches
        // what is at its path.
        switch (at) {
        case GuardedPlace::anotherFile:
            writeAll(folder.path + QStringLiteral("/Other.png"), "someone else's");
            EXPECT_TRUE(QFile::rename(real, moved));
            EXPECT_TRUE(QFile::rename(folder.path + QStringLiteral("/Other.png"), real));
            break;
        case GuardedPlace::folder:
            EXPECT_TRUE(QFile::rename(real, moved));
            EXPECT_TRUE(QDir().mkpath(real));
            writeAll(real + QStringLiteral("/inside.txt"), "contents");
            break;
        case GuardedPlace::fifo:
            EXPECT_TRUE(QFile::rename(real, moved));
            EXPECT_EQ(::mkfifo(QFile::encodeName(real).constData(), 0600), 0);
            break;
        default:
            break;
        }
    }

    AppModel& model() { return *h.model; }
    const ScreenshotItem& item() { return h.model->items()[*h.model->indexOfItem(id)]; }

    // Each action is started, then h.settle() runs the work it queued until it lands.
    void run(GuardedAct act)
    {
        AppModel& m = model();
        switch (act) {
        case GuardedAct::rename:
            m.renameItem(id, QStringLiteral("Renamed"), AppModel::ErrorScope::inbox);
            break;
        case GuardedAct::moveAndRename:
            // The save panel's answer is set before the call, so Move and Rename aims at
            // Elsewhere/Renamed.png.
            h.savePanel->answer = QUrl::fromLocalFile(elsewhere + QStringLiteral("/Renamed.png"));
            m.moveAndRename(id);
            break;
        case GuardedAct::autoSave:
            m.handlePromptTimeout(id);
            break;
        case GuardedAct::suggestedNames:
            m.useSuggestedNames(m.items(), AppModel::ErrorScope::inbox);
            break;
        }
        h.settle();
    }
    // This is where a successful action puts Renamed.png: Elsewhere for Move and Rename, and the
    // file's real folder for the other actions.
    QString target(GuardedAct act) const
    {
        return (act == GuardedAct::moveAndRename ? elsewhere : realFolder) + QStringLiteral("/Renamed.png");
    }

    ScreenshotFolder folder;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    const QString outside = folder.home.path() + QStringLiteral("/Outside");
    const QString elsewhere = folder.home.path() + QStringLiteral("/Elsewhere");
    QString recordPath;
    QString realFolder;
};

// Every action is tried against every place, 4 × 7 = 28 cases, and each case gets a fresh scene
// and model.
TEST(AppModelRenameGuard, OnlyTheRecordsOwnFileIsRenamedAndTheProgramsOwnRenamesStayInTheFolder)
{
    const GuardedAct actions[] = {GuardedAct::rename, GuardedAct::moveAndRename, GuardedAct::autoSave, GuardedAct::suggestedNames};
    const GuardedPlace places[] = {GuardedPlace::ownFile, GuardedPlace::anotherFile, GuardedPlace::folder, GuardedPlace::fifo,
                         GuardedPlace::outside, GuardedPlace::throughParentDots, GuardedPlace::throughLinkedParent};
    for (const GuardedAct act : actions) {
        for (const GuardedPlace at : places) {
            SCOPED_TRACE(std::string(guardCaseName(act)) + ", the path holding " + guardCaseName(at));
            const bool outsideFolder = at == GuardedPlace::outside || at == GuardedPlace::throughParentDots || at == GuardedPlace::throughLinkedParent;
            // The person's own command may reach a record outside the folder; the program alone may not.
            const bool acts = at == GuardedPlace::ownFile || (outsideFolder && act != GuardedAct::autoSave);
            RenameGuardScene scene(at);
            const QString held = QFileInfo(scene.recordPath).absoluteFilePath();
            const bool heldIsFile = at == GuardedPlace::anotherFile;

            scene.run(act);

            // Renamed.png exists exactly when the action was meant to go ahead.
            EXPECT_EQ(QFile::exists(scene.target(act)), acts);
            if (acts) {
                EXPECT_EQ(QFileInfo(scene.item().url.toLocalFile()).fileName(), QStringLiteral("Renamed.png"));
                // After a rename that went ahead, the original path holds nothing, not even a
                // link.
                EXPECT_FALSE(guardFindsSomethingAt(held));
                continue;
            }
            // What is at the path stays as it was, and the record takes nothing of it.
            EXPECT_TRUE(guardFindsSomethingAt(held));
            if (heldIsFile) {
                EXPECT_EQ(readAll(held), QByteArray("someone else's"));
            }
            if (at == GuardedPlace::folder) {
                EXPECT_TRUE(QFile::exists(held + QStringLiteral("/inside.txt")));
            }
            // If the record is still listed, it must not have taken the new name, nor the identity
            // of the file someone else put at its path.
            if (const std::optional<std::size_t> index = scene.model().indexOfItem(scene.id)) {
                const ScreenshotItem& record = scene.model().items()[*index];
                EXPECT_NE(QFileInfo(record.url.toLocalFile()).fileName(), QStringLiteral("Renamed.png"));
                if (heldIsFile) {
                    EXPECT_NE(record.fileIdentity, FileIdentity::fromPath(held));
                }
            }
            // Auto-save reports through the background issue, while the person's commands report
            // through the Inbox error.
            if (act == GuardedAct::autoSave) {
                EXPECT_EQ(scene.model().backgroundIssue(), BackgroundIssue::automaticRenameFailed());
            } else {
                const std::optional<ScopedError>& error = scene.model().inboxError();
                EXPECT_EQ(error ? error->title : QString(), QStringLiteral("Screenshot Has Moved"));
            }
        }
    }
}

// The expiry reads the record's path as the file system does: ".." after a link in the watched
// folder leads out of it, and what lies there is not the program's to throw away.
TEST(AppModelRenameGuard, TheExpiryLeavesAFileReachedOutOfTheFolderThroughALinkAlone)
{
    ScreenshotFolder folder;
    ModelHarness h;
    const QString outside = folder.home.path() + QStringLiteral("/Outside");
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/deep")));
    writeAll(outside + QStringLiteral("/victim.png"), "someone else's");
    // folder/deep is a link to Outside/deep. Read as text, "deep/.." stays inside the folder, but
    // the file system resolves it to Outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/deep"), folder.path + QStringLiteral("/deep")));
    // By its text, "Screenshots/victim.png"; for the file system, "Outside/victim.png".
    const QUrl url = QUrl::fromLocalFile(folder.path + QStringLiteral("/deep/../victim.png"));
    const QUuid id = RecordBuilder::uuid(1);
    // The record starts as temporary with an expiry far away. Just below, it is swapped for a copy
    // that expired one second before the test clock's now.
    h.records.writeRecords({RecordBuilder().id(id).url(url).state(ScreenshotItem::State::temporary)
                                .fileIdentity(*FileIdentity::fromUrl(url)).expiresAt(Date::fromUnixSeconds(1e10))});
    AppModel& model = folder.startModel(h);
    // The Trash's contents are captured before the expiry, so that the check afterwards shows
    // nothing new arrived there.
    const QStringList trashBefore = ScreenshotFolder::trashNames();
    ASSERT_TRUE(model.indexOfItem(id));
    ScreenshotItem due = model.items()[*model.indexOfItem(id)];
    due.expiresAt = h.clock.now().addingSeconds(-1);
    model.setItems({due});

    model.handleExpiration(id);
    h.settle();

    // The file outside keeps its contents, the Trash is unchanged and the record is still listed.
    EXPECT_EQ(readAll(outside + QStringLiteral("/victim.png")), QByteArray("someone else's"));
    EXPECT_EQ(ScreenshotFolder::trashNames(), trashBefore);
    EXPECT_TRUE(model.indexOfItem(id));
}

} // namespace
} // namespace quillfern
