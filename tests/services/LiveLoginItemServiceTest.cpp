/*
 * Tests LiveLoginItemService, which writes and reads an autostart desktop entry that launches the
 * program with --login-item. execValue turns an executable path into a quoted Exec value or
 * refuses it. status reads the entry back and compares its Exec with the one the current
 * executable would get. registerItem and unregister create and delete the file. The fixture builds
 * each service with a fixed executable provider and an entry path inside a temporary folder; the
 * live tests check the default entry location and the choice between the installed and the running
 * program.
 */
#include "services/LiveLoginItemService.h"

#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/LastGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(LiveLoginItemService, ExecValueQuotesByTheDesktopEntryRules)
{
    // In the expected values, $, " and ` gain two backslashes and a backslash becomes four, since
    // quoting inside the Exec argument is layered under the entry's string escaping. A percent
    // sign becomes %%.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"/usr/bin/quillfern", R"("/usr/bin/quillfern" --login-item)"},
        {"/opt/My Apps/quillfern", R"("/opt/My Apps/quillfern" --login-item)"},
        {"/opt/a$b/q", R"("/opt/a\\$b/q" --login-item)"},
        {"/opt/a\"b/q", R"("/opt/a\\"b/q" --login-item)"},
        {"/opt/a`b/q", R"("/opt/a\\`b/q" --login-item)"},
        {"/opt/a\\b/q", R"("/opt/a\\\\b/q" --login-item)"},
        {"/opt/100%/q", R"("/opt/100%%/q" --login-item)"},
        {"/opt/Caf\xc3\xa9/q", QString::fromUtf8("\"/opt/Caf\xc3\xa9/q\" --login-item")},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(LiveLoginItemService::execValue(path), expected) << path.toStdString();

    // Each listed path, the empty one included, yields no value. The hex dump in the message names
    // a failing case.
    for (const QByteArray& refused : {QByteArray("/opt/a\nb/q"), QByteArray("/opt/a\tb/q"), QByteArray("/opt/a\x7f"),
                                      QByteArray("/opt/\xff\xfe/q"), QByteArray("/opt/\xc3"), QByteArray()})
        EXPECT_FALSE(LiveLoginItemService::execValue(refused)) << refused.toHex().toStdString();
}

class LoginItemFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString entry() const { return dir.filePath("config/autostart/quillfern.desktop"); }
    // The executable is captured by value, so every call of the provider reports the same path.
    LiveLoginItemService service(std::optional<QByteArray> executable)
    {
        return LiveLoginItemService([executable] { return executable; }, entry());
    }
};

TEST_F(LoginItemFixture, RegisteredEntryValidatesAndReadsBackAsEnabled)
{
    // A single path holding every character that needs escaping, so the written file can be
    // checked by an external validator.
    const QByteArray awkward = "/opt/My $HOME \"quoted\" `tick` back\\slash 100%/quillfern";
    auto items = service(awkward);
    EXPECT_EQ(items.status(), LoginItemService::Status::notRegistered);
    items.registerItem();
    EXPECT_EQ(items.status(), LoginItemService::Status::enabled);

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess process;
    process.start(validator, {entry()});
    ASSERT_TRUE(process.waitForFinished(testing::kLastGuardMs));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString()
                                     << process.readAllStandardError().toStdString();
    // Beyond a zero exit code, empty standard output requires that no hints or warnings were
    // printed either.
    EXPECT_TRUE(process.readAllStandardOutput().trimmed().isEmpty());
}

TEST_F(LoginItemFixture, StatusReadsTheEntryBack)
{
    const QByteArray exe = "/usr/bin/quillfern";
    const QByteArray ours = "Exec=\"/usr/bin/quillfern\" --login-item\n";
    // Hidden=true or X-GNOME-Autostart-enabled=false disables an entry. An Exec pointing elsewhere
    // or lacking --login-item, or a key outside [Desktop Entry], counts as not registered.
    const std::vector<std::pair<QByteArray, LoginItemService::Status>> cases = {
        {"[Desktop Entry]\nType=Application\nName=Quillfern\n" + ours, LoginItemService::Status::enabled},
        {"[Desktop Entry]\n" + ours + "Hidden=true\n", LoginItemService::Status::notRegistered},
        {"[Desktop Entry]\n" + ours + "X-GNOME-Autostart-enabled=false\n", LoginItemService::Status::notRegistered},
        {"[Desktop Entry]\n" + ours + "X-GNOME-Autostart-enabled=true\nHidden=false\n", LoginItemService::Status::enabled},
        {"[Desktop Entry]\nExec=\"/old/place/quillfern\" --login-item\n", LoginItemService::Status::notRegistered},
        {"[Desktop Entry]\nExec=/usr/bin/quillfern\n", LoginItemService::Status::notRegistered},
        {"[Other Group]\n" + ours, LoginItemService::Status::notRegistered},
    };
    QDir().mkpath(QFileInfo(entry()).absolutePath());
    for (const auto& [content, expected] : cases) {
        writeAll(entry(), content);
        EXPECT_EQ(service(exe).status(), expected) << content.toStdString();
    }
    // With no known executable, status reports notFound instead of comparing against anything.
    EXPECT_EQ(service(std::nullopt).status(), LoginItemService::Status::notFound);
}

TEST_F(LoginItemFixture, RefusedPathsWriteNothingAndUnregisterRemovesTheEntry)
{
    // Refused paths throw before any file is created.
    for (const QByteArray& bad : {QByteArray("/opt/a\nb/q"), QByteArray("/opt/\xff/q")}) {
        auto items = service(bad);
        EXPECT_THROW(items.registerItem(), LoginItemError);
        EXPECT_FALSE(QFile::exists(entry()));
    }
    auto unknown = service(std::nullopt);
    EXPECT_THROW(unknown.registerItem(), LoginItemError);
    EXPECT_FALSE(QFile::exists(entry()));

    auto items = service("/usr/bin/quillfern");
    items.registerItem();
    ASSERT_TRUE(QFile::exists(entry()));
    items.unregister();
    EXPECT_FALSE(QFile::exists(entry()));
    // A second unregister finds no file and does nothing.
    EXPECT_NO_THROW(items.unregister());
    EXPECT_EQ(items.status(), LoginItemService::Status::notRegistered);
}

TEST(LiveLoginItemServiceLive, EntryLivesInTheConfigLocation)
{
    EXPECT_EQ(LiveLoginItemService::defaultEntryPath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/quillfern.desktop");
    EXPECT_TRUE(LiveLoginItemService::currentExecutablePath().has_value());
}

// The entry starts the installed program when `cmake --install` put one where this build installs,
// and the running one otherwise.
TEST(LiveLoginItemServiceLive, TheInstalledProgramIsPreferredWhenThereIsOne)
{
    // prefix holds an executable quillfern, a copy without the execute bit, and a folder, so
    // preferInstalled can be tried against each kind of path.
    QTemporaryDir prefix;
    const QByteArray running = "/build/src/app/quillfern";
    const auto path = [&](const char* name) { return QFile::encodeName(prefix.filePath(QString::fromLatin1(name))); };
    QFile program(prefix.filePath(QStringLiteral("quillfern")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // The copy is made before the execute bit is added, so it stays non-executable.
    QFile::copy(program.fileName(), prefix.filePath(QStringLiteral("not-executable")));
    ASSERT_TRUE(program.setPermissions(program.permissions() | QFile::ExeOwner));
    QDir(prefix.path()).mkdir(QStringLiteral("folder"));
    struct Case {
        QByteArray installed;
        std::optional<QByteArray> expected;
    };
    // Only an existing executable file wins. Missing, non-executable, folder and empty installed
    // paths all fall back to the running path.
    const Case cases[] = {
        {path("quillfern"), path("quillfern")},
        {path("missing"), running},
        {path("not-executable"), running},
        {path("folder"), running},
        {QByteArray(), running},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveLoginItemService::preferInstalled(c.installed, running), c.expected) << c.installed.toStdString();

    // A copy installed under another prefix starts itself, not the one this build would install.
    QTemporaryDir other;
    // The running path sits in a bin folder whose prefix also holds share/quillfern/help, which
    // marks it as an installed copy that is kept.
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("share/quillfern/help")));
    const QByteArray installedElsewhere = QFile::encodeName(other.filePath(QStringLiteral("bin/quillfern")));
    EXPECT_EQ(LiveLoginItemService::preferInstalled(path("quillfern"), installedElsewhere), installedElsewhere);
    // A build folder's program beside no help pages is no installed copy.
    EXPECT_EQ(LiveLoginItemService::preferInstalled(path("quillfern"), QByteArray("/tmp/nowhere/bin/quillfern")),
              path("quillfern"));
}

// A write that fails (here a full disk) keeps the entry there was and reports the system's reason.
TEST_F(LoginItemFixture, FailedWriteKeepsTheOldEntry)
{
    auto items = service("/usr/bin/quillfern");
    items.registerItem();
    const QByteArray before = readAll(entry());
    auto moved = service("/opt/Another Place/quillfern");
    std::optional<LoginItemError> failure;
    {
        // FileSizeLimit holds while in scope, so writing the longer entry fails with EFBIG. The
        // braces end the limit before the checks read any files.
        const FileSizeLimit limit(8);
        try {
            moved.registerItem();
        } catch (const LoginItemError& error) {
            failure = error;
        }
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << failure->message.toStdString();
    EXPECT_EQ(readAll(entry()), before);
    // Only the entry remains in the folder, hidden files included, so the failed write left
    // nothing behind.
    EXPECT_EQ(QDir(dir.filePath("config/autostart")).entryList(QDir::Files | QDir::Hidden), QStringList{"quillfern.desktop"});

    // A file where the autostart folder belongs.
    ASSERT_TRUE(QDir(dir.filePath("config/autostart")).removeRecursively());
    // A regular file where the folder belongs makes registration fail without overwriting that
    // file.
    writeAll(dir.filePath("config/autostart"), "in the way");
    EXPECT_THROW(items.registerItem(), LoginItemError);
    EXPECT_EQ(readAll(dir.filePath("config/autostart")), "in the way");
}

} // namespace
} // namespace quillfern
