/*
 * Exercises LiveFileOperations against real files in a ServicesTemporaryHome, whose path the
 * standard data location resolves under, so trashing, moving and removing only touch throw-away
 * folders. The fixture builds each file in the home's Pictures/Screenshots folder through file().
 * Each test then drives one operation through success and failure. Failures arrive as exceptions:
 * FileSystemError carrying the errno code and path, or OperationError for a refused move.
 */
#include "services/LiveFileOperations.h"

#include "platform/FileSystemError.h"
#include "watcher/FileProbes.h"
#include "records/OperationError.h"
#include "support/FileContents.h"
#include "support/ServicesTemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

class LiveFileOperationsTest : public ::testing::Test {
protected:
    ServicesTemporaryHome home;
    QString folder() const { return home.path() + "/Pictures/Screenshots"; }
    // Creates the screenshot folder on demand, so tests need no setup order. It then writes the
    // content and returns the full path for later reads.
    QString file(const QString& name, const QByteArray& content) const
    {
        QDir().mkpath(folder());
        const QString path = folder() + "/" + name;
        writeAll(path, content);
        return path;
    }
    LiveFileOperations operations;
};

TEST_F(LiveFileOperationsTest, TrashedFileLandsInTheTemporaryHomesTrash)
{
    const QString shot = file("Screenshot 1.png", "pixels");
    EXPECT_FALSE(isInTrash(QUrl::fromLocalFile(shot)));
    const auto trashed = operations.trashItem(QUrl::fromLocalFile(shot));
    ASSERT_TRUE(trashed.has_value());
    // The Trash is looked up under the generic data location. Asserting that it starts with the
    // temporary home shows the trashed file stayed inside the test's folders.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/";
    EXPECT_TRUE(trash.startsWith(home.path()));
    EXPECT_TRUE(trashed->toLocalFile().startsWith(trash)) << trashed->toLocalFile().toStdString();
    EXPECT_FALSE(QFile::exists(shot));
    // The contents survive the move into the Trash unchanged.
    EXPECT_EQ(readAll(trashed->toLocalFile()), "pixels");
    EXPECT_TRUE(isInTrash(*trashed));
    // Reached through a symbolic link, it is still in the Trash.
    const QString link = home.path() + "/trash-link";
    // The link path does not textually start with the Trash folder, so isInTrash has to resolve
    // the link to recognise the item.
    ASSERT_TRUE(QFile::link(trash, link));
    EXPECT_TRUE(isInTrash(QUrl::fromLocalFile(link + "/files/" + QFileInfo(trashed->toLocalFile()).fileName())));
    // The Trash folder itself is not an item in the Trash.
    EXPECT_FALSE(isInTrash(QUrl::fromLocalFile(QDir::cleanPath(trash))));

    // The file is already gone, so a second trash must throw ENOENT rather than return a result.
    try {
        operations.trashItem(QUrl::fromLocalFile(shot));
        FAIL() << "trashing a missing file succeeded";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

TEST_F(LiveFileOperationsTest, MoveNeverReplaces)
{
    const QString source = file("a.png", "A");
    const QString destination = file("b.png", "B");
    // Moving onto an existing name must throw destinationExists and leave both files as they were.
    try {
        operations.moveItem(QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination));
        FAIL() << "the move replaced a file";
    } catch (OperationError error) {
        EXPECT_EQ(error, OperationError::destinationExists);
    }
    EXPECT_EQ(readAll(source), "A");
    EXPECT_EQ(readAll(destination), "B");

    // The same file named two ways: nothing happens.
    EXPECT_NO_THROW(operations.moveItem(QUrl::fromLocalFile(source), QUrl::fromLocalFile(folder() + "/./a.png")));
    EXPECT_EQ(readAll(source), "A");

    const QString renamed = folder() + "/c.png";
    operations.moveItem(QUrl::fromLocalFile(source), QUrl::fromLocalFile(renamed));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(readAll(renamed), "A");

    // source was renamed away just above, so moving it again fails with ENOENT and a non-empty
    // description.
    try {
        operations.moveItem(QUrl::fromLocalFile(source), QUrl::fromLocalFile(folder() + "/d.png"));
        FAIL() << "moving a missing file succeeded";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST_F(LiveFileOperationsTest, RemoveDeletesAtOnce)
{
    const QString shot = file("gone.png", "x");
    operations.removeItem(QUrl::fromLocalFile(shot));
    EXPECT_FALSE(QFile::exists(shot));
    try {
        operations.removeItem(QUrl::fromLocalFile(shot));
        FAIL() << "removing a missing file succeeded";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_EQ(error.path, shot);
    }
    // A URL that is not a local file cannot be removed and is reported as a FileSystemError as
    // well.
    EXPECT_THROW(operations.removeItem(QUrl("https://example.com/a.png")), FileSystemError);
}

} // namespace
} // namespace quillfern
