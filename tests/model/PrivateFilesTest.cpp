#include "model/AppModel.h"

#include "platform/JsonPreferenceStore.h"
#include "platform/PrivateFiles.h"
#include "platform/SingleInstance.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <QDirIterator>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

// The usual umask for the length of a test, so that "the usual mode" means 0644 and 0755.
class UsualUmask {
public:
    UsualUmask()
        : saved_(::umask(022))
    {
    }
    ~UsualUmask() { ::umask(saved_); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t saved_;
};

mode_t fileModeOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// A person's home as the program first meets it: empty.
struct FreshHome {
    QTemporaryDir folder;
    QString data() const { return folder.filePath(QStringLiteral(".local/share/Quillfern")); }
    QString config() const { return folder.filePath(QStringLiteral(".config/Quillfern")); }
};

TEST(PrivateFiles, EverythingTheProgramWritesUnderAFreshHomeIsTheOwnersAlone)
{
    const UsualUmask umask;
    FreshHome home;
    SingleInstance instance(home.data() + QStringLiteral("/quillfern.lock"), home.folder.path());
    ASSERT_EQ(instance.claim(false), SingleInstance::Outcome::first) << instance.problem().toStdString();

    ModelHarness h;
    h.recordPath = home.data() + QStringLiteral("/screenshots.json");
    AppModelDependencies dependencies = h.dependencies();
    dependencies.defaults =
        std::make_shared<JsonPreferenceStore>(home.config() + QStringLiteral("/preferences.json"), &h.runner);
    AppModel& model = h.make(std::move(dependencies));
    model.setItems({RecordBuilder().id(RecordBuilder::uuid(1)).withEveryField()});
    model.saveNow();
    model.setAnalyzeScreenshots(false);
    ASSERT_EQ(model.flushPendingSave(), std::nullopt);
    // A backup of the file as it is now, as a damaged file would get.
    ASSERT_TRUE(model.dependencies().recordStore->backUp(QStringLiteral("backup"), h.clock.now()));

    int files = 0;
    for (const QString& root : {home.data(), home.config()}) {
        // The folders above ours are made private too when the program makes them.
        for (QString folder = root; folder != home.folder.path(); folder = QFileInfo(folder).absolutePath())
            EXPECT_EQ(fileModeOf(folder), 0700u) << folder.toStdString();
        QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const bool isFolder = QFileInfo(path).isDir();
            EXPECT_EQ(fileModeOf(path), isFolder ? 0700u : 0600u) << path.toStdString();
            files += isFolder ? 0 : 1;
        }
    }
    // The records, their backup, the lock and the preferences.
    EXPECT_EQ(files, 4);
}

TEST(PrivateFiles, AFileThatExistsKeepsItsModeAndItsCopiesTakeIt)
{
    const UsualUmask umask;
    struct Case {
        const char* name;
        mode_t mode;
    };
    const Case cases[] = {{"world-readable, from before", 0644}, {"group-readable", 0640}, {"private", 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHome home;
        ModelHarness h;
        h.recordPath = home.data() + QStringLiteral("/screenshots.json");
        const QString preferences = home.config() + QStringLiteral("/preferences.json");
        ASSERT_TRUE(QDir().mkpath(home.data()) && QDir().mkpath(home.config()));
        // A record file with one record that no longer decodes: loading backs it up.
        const QByteArray one = ScreenshotRecordStore::Envelope{1, {RecordBuilder().id(RecordBuilder::uuid(1))}}.encoded();
        QFile records(h.recordPath);
        ASSERT_TRUE(records.open(QIODevice::WriteOnly));
        records.write(one.left(one.lastIndexOf(']')) + ",{\"broken\":true}]}");
        records.close();
        QFile settings(preferences);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("{}");
        settings.close();
        for (const QString& path : {h.recordPath, preferences})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);

        AppModelDependencies dependencies = h.dependencies();
        dependencies.defaults = std::make_shared<JsonPreferenceStore>(preferences, &h.runner);
        AppModel& model = h.make(std::move(dependencies));
        model.setAnalyzeScreenshots(false);
        model.saveNow();
        ASSERT_EQ(model.flushPendingSave(), std::nullopt);

        const QStringList backups = QDir(home.data()).entryList({QStringLiteral("screenshots.backup-*")}, QDir::Files);
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(fileModeOf(home.data() + QLatin1Char('/') + backups.front()), c.mode);
        EXPECT_EQ(fileModeOf(h.recordPath), c.mode);
        EXPECT_EQ(fileModeOf(preferences), c.mode);
    }
}

// What earlier versions left readable by others is made the owner's alone at start: only the
// program's own files, named as it names them, and never what a link there points to.
TEST(PrivateFiles, TheProgramsOwnFilesFromBeforeAreMadePrivateAndNothingElse)
{
    const UsualUmask umask;
    FreshHome home;
    ASSERT_TRUE(QDir().mkpath(home.data()) && QDir().mkpath(home.config()));
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("someone-elses.json"));
    struct Case {
        QString path;
        bool ours;
    };
    const Case cases[] = {
        {home.data() + QStringLiteral("/screenshots.json"), true},
        {home.data() + QStringLiteral("/screenshots.backup-20260101-000000.json"), true},
        {home.data() + QStringLiteral("/screenshots.json.Ab12Cd"), true},
        {home.data() + QStringLiteral("/quillfern.lock"), true},
        {home.data() + QStringLiteral("/notes.txt"), false},
        {home.config() + QStringLiteral("/preferences.json"), true},
        {home.config() + QStringLiteral("/preferences.damaged-20260101-000000.json"), true},
        {home.config() + QStringLiteral("/other.conf"), false},
        {target, false},
    };
    for (const Case& c : cases) {
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.path.toStdString();
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(c.path).constData(), 0644), 0);
    }
    const QString link = home.data() + QStringLiteral("/screenshots.link.json");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    for (const QString& folder : {home.data(), home.config()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    tightenProgramFiles(home.data(), home.config());

    for (const Case& c : cases)
        EXPECT_EQ(fileModeOf(c.path), c.ours ? 0600u : 0644u) << c.path.toStdString();
    EXPECT_EQ(fileModeOf(home.data()), 0700u);
    EXPECT_EQ(fileModeOf(home.config()), 0700u);
}

// Qt's file dialogs remember the folders they visited in a file of their own: it is the owner's
// alone, before a dialog writes it and after.
TEST(PrivateFiles, TheFileDialogsHistoryIsTheOwnersAlone)
{
    const UsualUmask umask;
    const QString history = dialogHistoryPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(history).absolutePath()));
    QFile::remove(history);
    {
        QObject dialog;
        keepDialogHistoryPrivate(dialog);
        EXPECT_EQ(fileModeOf(history), 0600u) << "made private before anything is written";
        // What the dialog does as it closes: its history written in place.
        ASSERT_TRUE(QFile::remove(history));
        QFile written(history);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write("[FileDialog]\nhistory=/home/someone/private\n");
        written.close();
        ASSERT_EQ(fileModeOf(history), 0644u);
    }
    EXPECT_EQ(fileModeOf(history), 0600u) << "tightened again once the dialog is gone";
    QFile::remove(history);
}

} // namespace
} // namespace quillfern
