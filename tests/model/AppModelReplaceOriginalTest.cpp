// Replace Original on real files as the program is wired (live file operations, identities and
// bookmarks): a look at the disk halfway through leaves the record with its screenshot, the new
// image is read again, a drive without a Trash says so, and an original restored over the crop
// does not send the record on a search that cannot end.

#include "model/AppModel.h"

#include "imaging/ImageReplacement.h"
#include "model/ErrorDescription.h"
#include "platform/FreedesktopTrash.h"
#include "services/LiveFileOperations.h"
#include "services/LiveSecurityScopeAccess.h"
#include "support/LoopVolume.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScopedMount.h"
#include "support/ScreenshotFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>

#include <stdio.h>
#include <unistd.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using testing::ScreenshotFolder;

QStringList ownHiddenNames(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".quillfern-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

class AppModelReplaceOriginalTest : public ::testing::Test {
protected:
    // A record of a screenshot in the watched folder, its text read, and the model started on the
    // live file layer and bookmarks.
    AppModel& started(bool analyze = false, const std::function<void(AppModelDependencies&)>& adjust = {})
    {
        shot = folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::screenWithWindow());
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(*FileIdentity::fromUrl(shot))
                                    .state(state).expiresAt(h.clock.now().addingSeconds(3600))
                                    .recognizedText(QStringLiteral("old words"))});
        return folder.startModel(h, [&](AppModelDependencies& d) {
            h.preferences->preset(QStringLiteral("quillfern.analyze"), analyze);
            const AppModelDependencies disk = h.diskDependencies(std::make_shared<LiveSecurityScopeAccess>());
            d.securityScope = disk.securityScope;
            d.isInTrash = disk.isInTrash;
            d.isFileAbsent = disk.isFileAbsent;
            d.lookAtFolder = disk.lookAtFolder;
            d.replacementReached = [this](ReplacementStep step) {
                if (reached)
                    reached(step);
            };
            if (adjust)
                adjust(d);
        });
    }
    const ScreenshotItem& record() { return h.model->items()[*h.model->indexOfItem(id)]; }
    void replace() { h.finish(h.model->replaceImage(record(), ScreenshotFolder::screenWithWindow(), ScreenshotFolder::windowInScreen())); }

    ScreenshotFolder folder;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    QUrl shot;
    std::function<void(ReplacementStep)> reached;
    ScreenshotItem::State state = ScreenshotItem::State::permanent;
};

// The window becomes active, a rename or a wake asks for a look at every record while the two
// images swap names: whatever step the replacement is at, the record keeps its path, stays
// Temporary (another item under its name would make it Saved) and ends with the new image, and the
// old one is in the Trash. On the home disk and on a volume of its own, whose Trash lies inside the
// watched folder.
TEST_F(AppModelReplaceOriginalTest, ALookAtTheDiskAtAnyStepLeavesTheRecordWithItsScreenshot)
{
    state = ScreenshotItem::State::temporary;
    struct Case {
        const char* name;
        ReplacementStep step;
        bool ownVolume;
        // As on file systems that cannot swap two names: the old image goes to the Trash first,
        // and for a moment the path is empty.
        bool exchangeRefused = false;
    };
    const Case cases[] = {
        {"journaled", ReplacementStep::journaled, false},
        {"written", ReplacementStep::written, false},
        {"swapped", ReplacementStep::exchanged, false},
        {"old image trashed", ReplacementStep::trashed, false},
        {"old image trashed, the path empty", ReplacementStep::trashed, false, true},
        {"swapped, on an ext4 volume", ReplacementStep::exchanged, true},
        {"old image trashed, on an ext4 volume", ReplacementStep::trashed, true},
        {"old image trashed, the path empty, on an ext4 volume", ReplacementStep::trashed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.model.reset();
        std::unique_ptr<testing::LoopVolume> volume;
        if (c.ownVolume) {
            volume = std::make_unique<testing::LoopVolume>(folder.path);
            if (!volume->mounted()) {
                std::cout << "skipped: an ext4 volume cannot be mounted here: " << volume->refusal().toStdString() << '\n';
                continue;
            }
        }
        AppModel& model = started(false, [&c](AppModelDependencies& d) {
            if (c.exchangeRefused) {
                d.exchangeNames = [](int, const char*, const char*) {
                    errno = EINVAL;
                    return -1;
                };
            }
        });
        ASSERT_TRUE(record().fileBookmark);
        int looks = 0;
        reached = [&](ReplacementStep step) {
            if (step != c.step)
                return;
            ++looks;
            // Runs the whole look, examination and apply, while the replacement waits at the step.
            model.reconcileAll();
            h.settle();
        };
        replace();
        reached = nullptr;
        h.settle();
        EXPECT_EQ(looks, 1);
        ASSERT_TRUE(model.indexOfItem(id));
        EXPECT_EQ(record().url, shot);
        EXPECT_EQ(record().state, ScreenshotItem::State::temporary);
        EXPECT_EQ(record().fileIdentity, FileIdentity::fromUrl(shot));
        EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(200, 100));
        EXPECT_TRUE(ownHiddenNames(folder.path).isEmpty()) << ownHiddenNames(folder.path).join(u' ').toStdString();
        EXPECT_TRUE(model.protectedItems().isEmpty());
        // A later look finds it as it is.
        model.reconcileAll();
        h.settle();
        EXPECT_EQ(record().url, shot);
        EXPECT_EQ(record().fileIdentity, FileIdentity::fromUrl(shot));
        h.model.reset();
        QFile::remove(shot.toLocalFile());
    }
}

// The text of the new image is read at once, also where no description can be had on this
// computer: search finds the record by what it shows now.
TEST_F(AppModelReplaceOriginalTest, TheNewImageIsReadAtOnce)
{
    h.analyzer->unavailable = AnalysisError::unavailable(AnalysisError::Unavailability::deviceNotEligible);
    AppModel& model = started(true);
    model.applicationDidBecomeActive();
    h.settle();
    ASSERT_EQ(model.analysisAvailability(), AnalysisAvailability::unavailable);
    h.analyzer->texts.insert(shot, QStringLiteral("new words"));
    replace();
    EXPECT_EQ(record().recognizedText, std::optional<QString>(QStringLiteral("new words")));
    EXPECT_FALSE(model.analyzingIDs().contains(id));
}

// The replacement's journal lies beside the screenshot, on its volume: once the records that make
// it needless are written, it is removed in that volume's line, so a share whose server stopped
// answering holds only its own workers with it.
TEST_F(AppModelReplaceOriginalTest, TheJournalBesideTheScreenshotGoesInItsVolumesLine)
{
    started();
    const QString journal = replacementJournalPath(shot.toLocalFile(), id);
    replace();
    h.settle();
    EXPECT_FALSE(QFileInfo::exists(journal));
    const std::vector<QString>& lines = h.runner.linesAsked();
    EXPECT_NE(std::find(lines.begin(), lines.end(), journal), lines.end()) << "the journal was removed outside its line";
}

// A volume whose Trash this user may not use (a link where its Trash folder would be): the
// replacement says why, in the words Move to Trash uses on the same drive, and nothing changes.
TEST_F(AppModelReplaceOriginalTest, ADriveWithoutATrashSaysSo)
{
    const testing::ScopedMount volume = testing::ScopedMount::tmpfs(folder.path);
    if (!volume.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << volume.error().toStdString();
    ASSERT_TRUE(QFile::link(QDir::tempPath(), folder.path + QStringLiteral("/.Trash-") + QString::number(::getuid())));
    AppModel& model = started();
    const QByteArray before = [&] {
        QFile file(shot.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    std::exception_ptr failure;
    try {
        replace();
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(localizedDescription(failure), QStringLiteral("This drive has no Trash."));
    QFile file(shot.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(ownHiddenNames(folder.path).isEmpty()) << ownHiddenNames(folder.path).join(u' ').toStdString();

    // Move to Trash on the same drive begins with the same sentence.
    model.moveToTrash(record(), AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen);
    h.settle();
    ASSERT_TRUE(model.inboxError());
    EXPECT_TRUE(model.inboxError()->message.startsWith(localizedDescription(failure))) << model.inboxError()->message.toStdString();
}

// Replace Original, then a file manager's Restore answered with "Replace": the original is back at
// the path over the crop, and the crop is nowhere. The record does not take the original for its
// own, and a Move to Trash no longer promises a search for a screenshot that exists nowhere.
TEST_F(AppModelReplaceOriginalTest, AnOriginalRestoredOverTheCropEndsTheSearch)
{
    AppModel& model = started();
    replace();
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_TRUE(QFile::exists(trash + QStringLiteral("/files/Shot.png")));
    ASSERT_EQ(::rename(QFile::encodeName(trash + QStringLiteral("/files/Shot.png")).constData(),
                       QFile::encodeName(shot.toLocalFile()).constData()),
              0);
    ASSERT_TRUE(QFile::remove(trash + QStringLiteral("/info/Shot.png.trashinfo")));
    const std::optional<FileIdentity> crop = record().fileIdentity;
    const std::optional<FileIdentity> original = FileIdentity::fromUrl(shot);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        model.reconcileAll();
        h.settle();
        model.setInboxError(std::nullopt);
        model.moveToTrash(record(), AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen);
        h.settle();
        ASSERT_TRUE(model.inboxError());
        EXPECT_FALSE(model.inboxError()->message.contains(QStringLiteral("looking for"))) << model.inboxError()->message.toStdString();
        EXPECT_TRUE(model.inboxError()->message.contains(QStringLiteral("Shot.png")));
        EXPECT_EQ(model.inboxError()->title, QStringLiteral("Screenshot Not Found"));
        // The original stays where the person put it, and the record does not claim it.
        EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(320, 200));
        EXPECT_EQ(FileIdentity::fromUrl(shot), original);
        ASSERT_TRUE(model.indexOfItem(id));
        EXPECT_EQ(record().fileIdentity, crop);
    }
}

// The same record, then each refusal of another item under its name: Move to Trash, rename and
// Move and Rename all end the search in the same words, and none promises one.
TEST_F(AppModelReplaceOriginalTest, EveryRefusalOfARecordFoundNowhereSaysItWasNotFound)
{
    AppModel& model = started();
    replace();
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    ASSERT_EQ(::rename(QFile::encodeName(trash + QStringLiteral("/files/Shot.png")).constData(),
                       QFile::encodeName(shot.toLocalFile()).constData()),
              0);
    ASSERT_TRUE(QFile::remove(trash + QStringLiteral("/info/Shot.png.trashinfo")));
    model.reconcileAll();
    h.settle();
    h.savePanel->answer = folder.url(QStringLiteral("Moved.png"));

    struct Case {
        const char* operation;
        std::function<void()> act;
        const char* notDone;
    };
    const Case cases[] = {
        {"Move to Trash",
         [&] { model.moveToTrash(record(), AppModel::ErrorScope::inbox, AppModel::DisposalReason::chosen); },
         "so nothing was thrown away."},
        {"rename", [&] { model.renameItem(id, QStringLiteral("Renamed"), AppModel::ErrorScope::inbox); },
         "so nothing was renamed or moved."},
        {"Move and Rename", [&] { model.moveAndRename(id); }, "so nothing was renamed or moved."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.operation);
        model.setInboxError(std::nullopt);
        row.act();
        h.settle();
        ASSERT_TRUE(model.inboxError());
        EXPECT_EQ(model.inboxError()->title, QStringLiteral("Screenshot Not Found"));
        EXPECT_EQ(model.inboxError()->message,
                  QStringLiteral("Another item now has the name “Shot.png”, ") + QString::fromUtf8(row.notDone)
                      + QStringLiteral(" The screenshot itself wasn’t found in its folder or anywhere it was moved to."));
        // Nothing moved: the item under the name stays, and nothing took another name.
        EXPECT_EQ(QImage(shot.toLocalFile()).size(), QSize(320, 200));
        EXPECT_EQ(QDir(folder.path).entryList({QStringLiteral("*.png")}, QDir::Files), QStringList{QStringLiteral("Shot.png")});
        ASSERT_TRUE(model.indexOfItem(id));
        EXPECT_EQ(record().url, shot);
    }
}

} // namespace
} // namespace quillfern
