// Renaming screenshots on real files: typed and suggested names, taken names and failures.

#include "model/AppModel.h"

#include "platform/FileSystemError.h"
#include "support/FileContents.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;
using Outcome = AppModel::RenameOutcome;

// Each test builds its model through started(), and each rename goes through renamed() or
// renamedByID(), which wait for the answer before the test checks files, records and errors.
class AppModelRenameTest : public ::testing::Test {
protected:
    // The records, each with a real file of its name; moves go through the live file layer unless
    // the source is in `refused`.
    AppModel& started(const std::vector<std::pair<QUuid, QString>>& records)
    {
        // Each record gets an 8 by 8 picture written into the folder under its name, and the
        // record takes that file's URL.
        std::vector<ScreenshotItem> items;
        for (const auto& [recordID, name] : records) {
            const QUrl file = folder.write(name, ScreenshotFolder::picture(8, 8));
            // Each knows its own file: a record that knows nothing of it renames nothing.
            items.push_back(RecordBuilder().id(recordID).url(file).state(ScreenshotItem::State::permanent)
                                .fileIdentity(*FileIdentity::fromUrl(file)));
        }
        // The records are written to the harness's store before the model is made, so the model
        // reads them when it starts.
        h.records.writeRecords(items);
        h.preferences->preset(QStringLiteral("quillfern.analyze"), false);
        // The lambda reads `refused` and `refusal` at each move, not once here, so a test may fill
        // them after started() and still see the move refused.
        h.fileOperations->onMove = [this](const QUrl& from, const QUrl& to) {
            if (refused.contains(from))
                throw FileSystemError{refusal, from.toLocalFile()};
            LiveFileOperations().moveItem(from, to);
        };
        // The real FileIdentity::fromUrl replaces the harness's, so the identity a rename stores
        // can be compared with one read from disk afterwards.
        AppModelDependencies d = h.dependencies();
        d.fileIdentity = &FileIdentity::fromUrl;
        return h.make(std::move(d));
    }
    // These are the records as saved in the store, not the model's items in memory; tests compare
    // the two to tell whether a rename saved.
    std::vector<ScreenshotItem> onDisk() { return h.dependencies().recordStore->load().items; }
    // The rename's answer once the worker that runs it, and the window's thread after it, are done.
    Outcome renamed(AppModel& model, std::size_t position, const QString& typed)
    {
        // If the callback never runs, the EXPECT below fails and `failed` is returned, so the test
        // goes on to its other checks.
        std::optional<Outcome> outcome;
        model.renameFile(position, typed, [&](Outcome answer) { outcome = answer; });
        h.settle();
        EXPECT_TRUE(outcome) << "answered";
        return outcome.value_or(Outcome::failed);
    }
    // The rename goes by record ID with the inbox scope, so a failure shows up in
    // model.inboxError(). An unanswered call counts as false.
    bool renamedByID(AppModel& model, const QUuid& recordID, const QString& typed)
    {
        std::optional<bool> answer;
        model.renameItem(recordID, typed, AppModel::ErrorScope::inbox, [&](bool kept) { answer = kept; });
        h.settle();
        EXPECT_TRUE(answer) << "answered";
        return answer.value_or(false);
    }

    // Members are destroyed in reverse order, so the harness and its model go before the folder.
    ScreenshotFolder folder;
    ModelHarness h;
    QSet<QUrl> refused;
    // What the file system says to the files in `refused`.
    int refusal = EACCES;
    const QUuid id = RecordBuilder::uuid(1);
};

TEST_F(AppModelRenameTest, TypedNamesAreSanitizedKeepTheExtensionAndNeverLeaveTheFolderOrReplaceAFile)
{
    struct Case {
        const char* name;
        QString typed;
        Outcome outcome;
        QString expected; // the file's name afterwards
    };
    const Case cases[] = {
        {"a slash alone", QStringLiteral("/"), Outcome::unchanged, QStringLiteral("Shot.png")},
        {"dots", QStringLiteral(".."), Outcome::unchanged, QStringLiteral("Shot.png")},
        {"a path", QStringLiteral("../../etc/passwd"), Outcome::renamed, QStringLiteral("etc passwd.png")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), Outcome::renamed, QStringLiteral("a b.png")},
        {"new lines", QStringLiteral("Line\nTwo"), Outcome::renamed, QStringLiteral("Line Two.png")},
        {"the same name with its extension", QStringLiteral("Shot.png"), Outcome::unchanged, QStringLiteral("Shot.png")},
        {"another extension is kept out", QStringLiteral("Report.png"), Outcome::renamed, QStringLiteral("Report.png")},
        {"a leading dash", QStringLiteral("-rf"), Outcome::renamed, QStringLiteral("-rf.png")},
        {"a taken name", QStringLiteral("Taken"), Outcome::renamed, QStringLiteral("Taken (1).png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, and this second loop starts a fresh model each
        // time.
        for (const QString& name : folder.names())
            QFile::remove(folder.url(name).toLocalFile());
        // Taken.png holds known bytes, so the taken-name case must pick "Taken (1).png", and the
        // byte check below shows no case overwrote it.
        writeAll(folder.url(QStringLiteral("Taken.png")).toLocalFile(), "keep me");
        AppModel& model = started({{id, QStringLiteral("Shot.png")}});

        // By the table, a name that sanitizes to nothing ("/" or "..") or that equals the current
        // name leaves the file as it is. Other names lose path separators and control characters
        // to spaces, and ".png" is added.
        EXPECT_EQ(renamed(model, 0, c.typed), c.outcome);
        const QUrl now = model.items()[0].url;
        EXPECT_EQ(now.fileName(), c.expected);
        // Even "../../etc/passwd" ends as "etc passwd.png" inside the same folder.
        EXPECT_EQ(QFileInfo(now.toLocalFile()).path(), folder.path);
        EXPECT_TRUE(QFile::exists(now.toLocalFile()));
        EXPECT_EQ(readAll(folder.url(QStringLiteral("Taken.png")).toLocalFile()), QByteArray("keep me"));
        if (c.outcome == Outcome::renamed) {
            // After a real rename, the record's identity must be that of the file under its new
            // name.
            EXPECT_EQ(model.items()[0].fileIdentity, FileIdentity::fromUrl(now));
        }
        // The model is dropped so that the next case's started() makes a fresh one.
        h.model.reset();
    }
}

TEST_F(AppModelRenameTest, AFileOfThreeHundredBytesOfEmojiGetsANameItsFolderCanHold)
{
    AppModel& model = started({{id, QStringLiteral("Shot.png")}});
    // Each 😀 is 4 bytes in UTF-8, so 75 of them make a 300-byte name. The result, ".png" included,
    // must fit in 164 bytes.
    EXPECT_EQ(renamed(model, 0, QString::fromUtf8("😀").repeated(75)), Outcome::renamed);
    const QString name = model.items()[0].url.fileName();
    EXPECT_LE(name.toUtf8().size(), 164);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(QFile::exists(model.items()[0].url.toLocalFile()));
}

TEST_F(AppModelRenameTest, FailuresAreReportedWithTheCurrentNameAndChangeNothing)
{
    enum class Fault { unavailable, denied, diskFull, vanished };
    struct Case {
        const char* name;
        Fault fault;
        QString message;
    };
    const Case cases[] = {
        {"unavailable", Fault::unavailable,
         QString::fromUtf8("“Shot.png” is on a disk or in a folder that isn’t available. Connect the disk or choose the folder again, then try again.")},
        {"refused", Fault::denied,
         QString::fromUtf8("“Shot.png” couldn’t be renamed, so it keeps its current name. Check that you can change files in its folder, then try again.")},
        {"the disk is full", Fault::diskFull,
         QString::fromUtf8("“Shot.png” couldn’t be renamed, so it keeps its current name. Its disk is full (No space left on device): free up space on it, then try again.")},
        {"the file vanished", Fault::vanished,
         QString::fromUtf8("“Shot.png” can’t be found, so it wasn’t renamed. It may have been moved or deleted. Check its folder, then try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        AppModel& model = started({{id, QStringLiteral("Shot.png")}});
        const QUrl before = model.items()[0].url;
        // Unavailable only marks the ID, and the file stays. Denied and disk-full refuse the move
        // with EACCES or ENOSPC. Vanished deletes the file before the rename.
        switch (c.fault) {
        case Fault::unavailable:
            model.setUnavailableItemIDs({id});
            break;
        case Fault::denied:
        case Fault::diskFull:
            refused.insert(before);
            refusal = c.fault == Fault::diskFull ? ENOSPC : EACCES;
            break;
        case Fault::vanished:
            ASSERT_TRUE(QFile::remove(before.toLocalFile()));
            break;
        }
        // This snapshot lets the check below show that a failed rename saved nothing.
        const auto saved = onDisk();

        EXPECT_FALSE(renamedByID(model, id, QStringLiteral("New")));
        ASSERT_TRUE(model.inboxError());
        EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Rename Screenshot"));
        EXPECT_EQ(model.inboxError()->message, c.message);
        EXPECT_EQ(model.items()[0].url, before);
        // The file stays where it was, except in the vanished case, where it was deleted on
        // purpose.
        EXPECT_EQ(QFile::exists(before.toLocalFile()), c.fault != Fault::vanished);
        EXPECT_FALSE(QFile::exists(folder.url(QStringLiteral("New.png")).toLocalFile()));
        EXPECT_EQ(onDisk(), saved);
        // `refused` is a fixture member that outlives the loop, so each case clears its own entry.
        refused.clear();
    }
}

TEST_F(AppModelRenameTest, RenamingByIdSavesOnlyWhenTheFileGotANewName)
{
    AppModel& model = started({{id, QStringLiteral("Shot.png")}});
    // The suggested name is set only in memory, so the store can show whether a later rename
    // saved.
    ScreenshotItem changed = model.items()[0];
    changed.suggestedName = QStringLiteral("only in memory");
    model.setItem(0, changed);
    // Renaming to the current name answers true, but the store still lacks the suggestion, so
    // nothing was saved.
    EXPECT_TRUE(renamedByID(model, id, QStringLiteral("Shot")));
    EXPECT_FALSE(onDisk()[0].suggestedName);
    // A real rename saves the whole record list, in-memory changes included, so store and model
    // agree.
    EXPECT_TRUE(renamedByID(model, id, QStringLiteral("Receipt")));
    EXPECT_EQ(onDisk(), model.items());
    EXPECT_EQ(onDisk()[0].url, folder.url(QStringLiteral("Receipt.png")));
    // An unknown ID answers false and sets no inbox error.
    EXPECT_FALSE(renamedByID(model, RecordBuilder::uuid(9), QStringLiteral("Other")));
    EXPECT_FALSE(model.inboxError());
}

TEST_F(AppModelRenameTest, SuggestedNamesForSeveralSaveOnceAndSumUpWhatFailed)
{
    const QUuid a = RecordBuilder::uuid(1), b = RecordBuilder::uuid(2), c = RecordBuilder::uuid(3),
                d = RecordBuilder::uuid(4), e = RecordBuilder::uuid(5);
    AppModel& model = started({{a, QStringLiteral("a.png")}, {b, QStringLiteral("b.png")}, {c, QStringLiteral("c.png")},
                               {d, QStringLiteral("d.png")}, {e, QStringLiteral("e.png")}});
    std::vector<ScreenshotItem> items = model.items();
    for (ScreenshotItem& item : items) {
        item.imageDescription = QStringLiteral("A receipt.");
        // Each suggestion comes from the first letter of the file name, so a.png is to become
        // "Receipt a.png".
        item.suggestedName = QStringLiteral("Receipt ") + item.url.fileName().left(1);
    }
    model.setItems(items);
    // b and c are refused with the default EACCES and d is unavailable, so only a and e can be
    // renamed. That gives the counts 2 and 1 in the message below.
    refused = {folder.url(QStringLiteral("b.png")), folder.url(QStringLiteral("c.png"))};
    model.setUnavailableItemIDs({d});

    model.useSuggestedNames(model.items(), AppModel::ErrorScope::inbox);
    h.settle();

    EXPECT_EQ(model.items()[0].url, folder.url(QStringLiteral("Receipt a.png")));
    EXPECT_EQ(model.items()[4].url, folder.url(QStringLiteral("Receipt e.png")));
    // The store matches the model, holding both successful renames and the unchanged records of
    // the three that failed.
    EXPECT_EQ(onDisk(), model.items());
    ASSERT_TRUE(model.inboxError());
    EXPECT_EQ(model.inboxError()->title, QString::fromUtf8("Couldn’t Rename Every Screenshot"));
    EXPECT_EQ(model.inboxError()->message,
              QString::fromUtf8("2 screenshots couldn’t be renamed. Check that you can change files in their folder. "
                                "1 screenshot is on a disk or in a folder that isn’t available. They keep the names they have."));

    // Names that are already theirs: nothing is saved or reported.
    model.setInboxError(std::nullopt);
    refused.clear();
    model.setUnavailableItemIDs({});
    const auto saved = onDisk();
    // a and e already carry their suggested names, so this call has nothing to rename.
    std::vector<ScreenshotItem> same = {model.items()[0], model.items()[4]};
    model.useSuggestedNames(same, AppModel::ErrorScope::inbox);
    h.settle();
    EXPECT_FALSE(model.inboxError());
    EXPECT_EQ(onDisk(), saved);
}

TEST_F(AppModelRenameTest, OneSuggestedNameNeedsADescriptionToo)
{
    AppModel& model = started({{id, QStringLiteral("Shot.png")}});
    ScreenshotItem item = model.items()[0];
    item.suggestedName = QStringLiteral("Receipt");
    model.setItem(0, item);
    // With a suggested name but no image description, the suggestion is not used and the file
    // keeps its name.
    model.useSuggestedNames({item}, AppModel::ErrorScope::inbox);
    h.settle();
    EXPECT_EQ(model.items()[0].url.fileName(), QStringLiteral("Shot.png"));

    item.imageDescription = QStringLiteral("A receipt.");
    model.setItem(0, item);
    // Once the description is set, the same call renames the file and saves it.
    model.useSuggestedNames({item}, AppModel::ErrorScope::inbox);
    h.settle();
    EXPECT_EQ(model.items()[0].url.fileName(), QStringLiteral("Receipt.png"));
    EXPECT_EQ(onDisk(), model.items());
}

} // namespace
} // namespace quillfern
