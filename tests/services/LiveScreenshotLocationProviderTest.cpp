/*
 * Tests how the screenshot folder is found and changed. resolveScreenshotFolder turns a stored
 * setting into a folder URL, checking existence through an injected predicate and falling back to
 * a default. isSameFolder compares folders on disk. LiveScreenshotLocationProvider takes factories
 * for a ScreenshotLocationDomain and for the home path, then reads, sets or removes the location
 * through that domain. The domain here is a SpectacleLocationDomain over a spectaclerc file, a
 * GnomeLocationDomain, an UnknownLocationDomain, or FlakyDomain, whose commits fail on demand.
 */
#include "services/LiveScreenshotLocationProvider.h"

#include "support/BlockingGuard.h"
#include "support/FileContents.h"
#include "support/ServicesTemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace quillfern {
namespace {

TEST(ResolveScreenshotFolder, Table)
{
    const std::set<QString> folders = {"/home/anna", "/home/anna/Pictures/Shots", "/data/My Shots"};
    // Existence is answered from the set, so the table needs no real folders.
    const auto isDirectory = [&](const QString& path) { return folders.count(path) > 0; };
    const QString home = "/home/anna";
    const QString fallback = "/home/anna/Pictures/Screenshots";
    struct Case {
        std::optional<QString> value;
        std::optional<QString> home;
        std::optional<QString> expected;
    };
    // Relative paths, ~user forms, blank values, missing folders and file URLs with a host fall
    // back. Surrounding whitespace, trailing slashes, .. segments and percent escapes are
    // normalised. Without a home there is no result, even for an absolute path.
    const std::vector<Case> cases = {
        {"~/Pictures/Shots", home, "/home/anna/Pictures/Shots"},
        {"~/Pictures/Missing", home, fallback},
        {"  /home/anna/Pictures/Shots\n", home, "/home/anna/Pictures/Shots"},
        {"~", home, "/home/anna"},
        {"Shots", home, fallback},
        {"~anna/Shots", home, fallback},
        {"", home, fallback},
        {" \t\n", home, fallback},
        {std::nullopt, home, fallback},
        {"file:///data/My%20Shots", home, "/data/My Shots"},
        {"file:///data/My Shots/", home, "/data/My Shots"},
        {"/home/anna/Pictures/Shots/../Shots/", home, "/home/anna/Pictures/Shots"},
        {"file://otherhost/data", home, fallback},
        {"/home/anna/Pictures/Shots", std::nullopt, std::nullopt},
        {"~", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto resolved = resolveScreenshotFolder(c.value, c.home, fallback, isDirectory);
        // Compared as local paths, so an absent result and the fallback stay distinct.
        const std::optional<QString> path = resolved ? std::optional(resolved->toLocalFile()) : std::nullopt;
        EXPECT_EQ(path, c.expected) << c.value.value_or("<none>").toStdString();
    }
    // With no fallback either, an unusable value yields nothing.
    EXPECT_FALSE(resolveScreenshotFolder(QString("Shots"), home, std::nullopt, isDirectory));
}

TEST(IsSameFolder, SymbolicLinksYesLetterCaseNo)
{
    QTemporaryDir dir;
    const QString shots = dir.filePath("Shots");
    const QString lower = dir.filePath("shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    ASSERT_TRUE(QDir().mkpath(lower));
    // Two folders that differ only in letter case, plus a link to one of them, check that links
    // are followed but case is not folded.
    ASSERT_TRUE(QFile::link(shots, dir.filePath("link")));
    const auto url = [&](const QString& name) { return QUrl::fromLocalFile(dir.filePath(name)); };
    EXPECT_TRUE(isSameFolder(url("Shots"), url("link")));
    EXPECT_TRUE(isSameFolder(url("Shots"), QUrl::fromLocalFile(dir.path() + "/./Shots/")));
    EXPECT_FALSE(isSameFolder(url("Shots"), url("shots")));
    EXPECT_FALSE(isSameFolder(url("Shots"), QUrl("https://example.com/Shots")));
}

// A spectaclerc with neighbours that must survive every edit byte for byte.
const QByteArray kNewLayout = "# written by hand\n"
                              "[General]\n"
                              "launchAction=UseLastUsedCapturemode\n"
                              "odd line without equals\n"
                              "\n"
                              "[ImageSave]\n"
                              "imageSaveLocation=file:///OLD\n"
                              "imageSaveLocation[de]=file:///localized\n"
                              "translatedScreenshotsFolder=Bildschirmfotos\n"
                              "\n"
                              "[VideoSave]\n"
                              "videoSaveLocation=file:///videos\n";
// The older layout stores the location as defaultSaveLocation under [Save]. The roll-back test
// expects only that line to change.
const QByteArray kOldLayout = "[General]\n"
                              "onLaunchAction=DoNotTakeScreenshot\n"
                              "\n"
                              "[Save]\n"
                              "defaultSaveLocation=file:///OLD\n"
                              "saveFilenameFormat=Screenshot_%Y%M%D_%H%m%S\n";

class SpectacleFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString config() const { return dir.filePath("spectaclerc"); }
    QString pictures() const { return dir.filePath("Pictures"); }
    QString folder(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Each call builds a fresh provider whose domain reads the current spectaclerc, with the
    // temporary folder as home.
    LiveScreenshotLocationProvider provider() const
    {
        const QString path = config();
        const QString picturesFolder = pictures();
        const QString home = dir.path();
        return LiveScreenshotLocationProvider(
            [=] { return std::make_unique<SpectacleLocationDomain>(path, picturesFolder); },
            [=] { return std::optional<QString>(home); });
    }
};

TEST_F(SpectacleFixture, ChangeReadBackAndRollBackTouchOnlyTheOneLine)
{
    struct Layout {
        const char* name;
        QByteArray content;
        QByteArray key;
        QString defaultFolder;
    };
    const std::vector<Layout> layouts = {
        {"current", kNewLayout, "imageSaveLocation=", pictures() + "/Bildschirmfotos"},
        {"before 24.02", kOldLayout, "defaultSaveLocation=", pictures()},
    };
    const QString shots = folder("My Shots");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // The placeholder becomes a folder under the temporary directory that is never created, so
        // the domain's default folder stands in.
        const QByteArray withPlaceholder = QByteArray(layout.content).replace("file:///OLD", ("file://" + dir.path() + "/Old").toUtf8());
        writeAll(config(), withPlaceholder);
        auto locations = provider();
        ASSERT_TRUE(locations.canChangeLocation());
        // The raw string is kept so it can later be written back exactly.
        const auto kept = locations.rawLocation();
        ASSERT_EQ(kept, "file://" + dir.path() + "/Old");
        // The stored folder does not exist: the tool's default stands in.
        EXPECT_EQ(locations.currentFolder(), QUrl::fromLocalFile(layout.defaultFolder));

        ASSERT_TRUE(locations.setLocation(shots));
        EXPECT_EQ(locations.rawLocation(), QUrl::fromLocalFile(shots).toString());
        EXPECT_EQ(locations.currentFolder(), QUrl::fromLocalFile(shots));
        QList<QByteArray> before = withPlaceholder.split('\n');
        QList<QByteArray> after = readAll(config()).split('\n');
        // The line count must not change, and exactly one line, the one starting with the layout's
        // key, may differ. Comments, the odd line and the localized key stay byte for byte.
        ASSERT_EQ(before.size(), after.size());
        int changed = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (before[i] != after[i]) {
                ++changed;
                EXPECT_TRUE(after[i].startsWith(layout.key)) << after[i].toStdString();
            }
        }
        EXPECT_EQ(changed, 1);

        // Undo puts the raw value back exactly.
        ASSERT_TRUE(locations.setLocation(kept));
        EXPECT_EQ(readAll(config()), withPlaceholder);

        // No path removes the line and only it.
        ASSERT_TRUE(locations.setLocation(std::nullopt));
        EXPECT_FALSE(locations.rawLocation());
        QList<QByteArray> remaining = withPlaceholder.split('\n');
        // The expected file is the original minus the key line. imageSaveLocation[de] survives
        // because the key includes the equals sign.
        remaining.removeIf([&](const QByteArray& line) { return line.startsWith(layout.key); });
        EXPECT_EQ(readAll(config()), remaining.join('\n'));
        EXPECT_EQ(locations.currentFolder(), QUrl::fromLocalFile(layout.defaultFolder));
    }
}

TEST_F(SpectacleFixture, MissingKeyOrGroupIsAddedAndEscaped)
{
    // An empty file gets the group and key. A file without the group gets a blank line and the
    // group appended. An existing group gets the key as its last line, before the blank line. In
    // every case the backslash is written doubled.
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {"", "[ImageSave]\nimageSaveLocation=file:///data/a\\\\b\n"},
        {"[General]\nx=1", "[General]\nx=1\n\n[ImageSave]\nimageSaveLocation=file:///data/a\\\\b\n"},
        {"[ImageSave]\ntranslatedScreenshotsFolder=Shots\n\n[Other]\ny=2\n",
         "[ImageSave]\ntranslatedScreenshotsFolder=Shots\nimageSaveLocation=file:///data/a\\\\b\n\n[Other]\ny=2\n"},
    };
    for (const auto& [content, expected] : cases) {
        writeAll(config(), content);
        auto locations = provider();
        ASSERT_TRUE(locations.setLocation(QStringLiteral("file:///data/a\\b")));
        EXPECT_EQ(readAll(config()), expected);
        EXPECT_EQ(locations.rawLocation(), "file:///data/a\\b");
    }
}

TEST_F(SpectacleFixture, LockedSettingOrFileIsNotWritable)
{
    // Each marker on a key, a group or the whole file makes the setting unchangeable, and the file
    // must stay untouched.
    const std::vector<QByteArray> locked = {
        "[ImageSave]\nimageSaveLocation[$i]=file:///data\n",
        "[ImageSave]\nimageSaveLocation[$e]=file://$HOME/Pictures\n",
        "[ImageSave][$i]\nimageSaveLocation=file:///data\n",
        "[$i]\n[ImageSave]\nimageSaveLocation=file:///data\n",
    };
    for (const QByteArray& content : locked) {
        writeAll(config(), content);
        auto locations = provider();
        EXPECT_FALSE(locations.canChangeLocation()) << content.toStdString();
        EXPECT_FALSE(locations.setLocation(folder("Shots")));
        EXPECT_EQ(readAll(config()), content);
    }
    // With no spectaclerc at all there is nothing to edit.
    QFile::remove(config());
    EXPECT_FALSE(provider().canChangeLocation());
}

TEST_F(SpectacleFixture, AFifoInPlaceOfTheConfigGivesTheDefaultWithoutWaiting)
{
    ASSERT_TRUE(makeFifo(config()));
    // The domain must not block on the named pipe. BlockingGuard is held across every call below.
    BlockingGuard guard;
    auto locations = provider();
    EXPECT_FALSE(locations.rawLocation());
    // The default here is Pictures/Screenshots, unlike Pictures/Bildschirmfotos above, since no
    // translated folder name can be read.
    EXPECT_EQ(locations.currentFolder(), QUrl::fromLocalFile(pictures() + "/Screenshots"));
    EXPECT_FALSE(locations.canChangeLocation());
    EXPECT_FALSE(locations.setLocation(folder("Shots")));
    EXPECT_EQ(QFileInfo(config()).isFile(), false) << "the pipe is left alone";
}

TEST(SpectacleLocationDomain, KConfigEscapesRoundTrip)
{
    // Leading and trailing spaces become \s, a backslash doubles, newline and tab use letter
    // escapes, and other control characters use a \x hex escape. Non-ASCII text passes through,
    // and each case must also unescape back.
    const std::vector<std::pair<QString, QString>> cases = {
        {"plain", "plain"},
        {" padded ", "\\spadded\\s"},
        {"a\\b", "a\\\\b"},
        {"line\nbreak\ttab", "line\\nbreak\\ttab"},
        {QString("bell") + QChar(7), "bell\\x07"},
        {"Bildschirmfotos \u2019", "Bildschirmfotos \u2019"},
    };
    for (const auto& [value, escaped] : cases) {
        EXPECT_EQ(SpectacleLocationDomain::escapeValue(value), escaped);
        EXPECT_EQ(SpectacleLocationDomain::unescapeValue(escaped.toUtf8()), value);
    }
}

// A domain whose commits fail on demand, to follow the roll-back.
class FlakyDomain final : public ScreenshotLocationDomain {
public:
    // stored is the committed value and pending the staged one. hasPending tells a staged removal
    // from nothing staged, failures counts the sync calls still to fail, and committed logs each
    // value that reaches stored.
    struct State {
        std::optional<QString> stored;
        std::optional<QString> pending;
        bool hasPending = false;
        int failures = 0;
        std::vector<std::optional<QString>> committed;
    };
    explicit FlakyDomain(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Reads see a staged change before it commits.
    std::optional<QString> read() override { return state_->hasPending ? state_->pending : state_->stored; }
    void set(const QString& value) override { state_->pending = value; state_->hasPending = true; }
    void remove() override { state_->pending.reset(); state_->hasPending = true; }
    // A failing sync keeps the staged change, so the next successful sync commits whatever is
    // staged by then.
    bool sync() override
    {
        if (state_->failures > 0) {
            --state_->failures;
            return false;
        }
        if (state_->hasPending) {
            state_->stored = state_->pending;
            state_->committed.push_back(state_->stored);
            state_->hasPending = false;
        }
        return true;
    }
    bool writable() const override { return true; }
    std::optional<QString> defaultFolder() const override { return QStringLiteral("/pictures"); }

private:
    std::shared_ptr<State> state_;
};

TEST(LiveScreenshotLocationProvider, FailedCommitPutsTheEarlierValueBack)
{
    auto state = std::make_shared<FlakyDomain::State>();
    state->stored = QStringLiteral("file:///old");
    state->failures = 1;
    LiveScreenshotLocationProvider locations([state] { return std::make_unique<FlakyDomain>(state); },
                                             [] { return std::optional<QString>("/home/anna"); });
    // The first sync fails, so the provider stages the old value again and syncs. That restore is
    // the only commit recorded.
    EXPECT_FALSE(locations.setLocation(QStringLiteral("/new")));
    EXPECT_EQ(state->stored, "file:///old");
    EXPECT_EQ(state->committed, (std::vector<std::optional<QString>>{QString("file:///old")}));

    state->stored.reset();
    state->committed.clear();
    state->failures = 1;
    // With nothing stored beforehand, the roll-back is a removal, which leaves stored empty.
    EXPECT_FALSE(locations.setLocation(QStringLiteral("/new")));
    EXPECT_EQ(state->stored, std::nullopt);

    EXPECT_TRUE(locations.setLocation(QStringLiteral("/new folder")));
    EXPECT_EQ(state->stored, "file:///new folder");
}

TEST(GnomeLocationDomain, ReadOnlyFixedFolder)
{
    QTemporaryDir dir;
    const QString pictures = dir.filePath("Pictures");
    // GnomeLocationDomain has a fixed folder under Pictures and no setting, so setting or removing
    // the location changes nothing.
    const QString shots = pictures + "/" + GnomeLocationDomain::screenshotsFolderName();
    QDir().mkpath(shots);
    const QString home = dir.path();
    LiveScreenshotLocationProvider locations([=] { return std::make_unique<GnomeLocationDomain>(pictures); },
                                             [=] { return std::optional<QString>(home); });
    EXPECT_FALSE(locations.canChangeLocation());
    EXPECT_FALSE(locations.rawLocation());
    EXPECT_EQ(locations.currentFolder(), QUrl::fromLocalFile(shots));
    EXPECT_FALSE(locations.setLocation(dir.path()));
    EXPECT_FALSE(locations.setLocation(std::nullopt));
    // Only Pictures exists afterwards, so nothing was written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Pictures"});

    LiveScreenshotLocationProvider homeless([=] { return std::make_unique<GnomeLocationDomain>(pictures); },
                                            [] { return std::optional<QString>(); });
    // Without a home, no folder can be given.
    EXPECT_FALSE(homeless.currentFolder());

    // Before the first screenshot the folder does not exist, and nothing is claimed.
    QDir(shots).removeRecursively();
    EXPECT_FALSE(locations.currentFolder());
    EXPECT_FALSE(locations.hasLocationSetting());
}

TEST(ScreenshotLocationDomain, OnlyKnownToolsClaimAFolder)
{
    struct Case {
        const char* desktop;
        bool gnome;
    };
    // A desktop list counts as GNOME when it contains GNOME as an entry. Other desktops and the
    // empty string do not.
    const Case cases[] = {
        {"GNOME", true}, {"ubuntu:GNOME", true}, {"GNOME-Flashback:GNOME", true}, {"gnome-classic:GNOME", true},
        {"KDE", false}, {"XFCE", false}, {"X-Cinnamon", false}, {"MATE", false}, {"sway", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isGnomeDesktop(QString::fromLatin1(c.desktop)), c.gnome) << c.desktop;

    // UnknownLocationDomain claims no folder, no setting and no write access.
    LiveScreenshotLocationProvider unknown([] { return std::make_unique<UnknownLocationDomain>(); },
                                           [] { return std::optional<QString>("/home/anna"); });
    EXPECT_FALSE(unknown.currentFolder());
    EXPECT_FALSE(unknown.canChangeLocation());
    EXPECT_FALSE(unknown.hasLocationSetting());
}

} // namespace
} // namespace quillfern

namespace quillfern {
namespace {

TEST(CurrentScreenshotLocationDomain, SpectacleWhenItsConfigExistsElseGnome)
{
    ServicesTemporaryHome home;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // ServicesTemporaryHome places the standard locations under a temporary home, which this
    // assertion confirms before anything is written.
    ASSERT_TRUE(config.startsWith(home.path()));
    // Without spectaclerc, the current domain is not writable, and neither is a provider built
    // with defaults.
    EXPECT_FALSE(currentScreenshotLocationDomain()->writable());
    EXPECT_FALSE(LiveScreenshotLocationProvider().canChangeLocation());

    QDir().mkpath(config);
    // Once spectaclerc exists in the config location, the current domain becomes writable and its
    // value is read back.
    writeAll(config + "/spectaclerc", "[ImageSave]\nimageSaveLocation=file:///somewhere\n");
    EXPECT_TRUE(currentScreenshotLocationDomain()->writable());
    LiveScreenshotLocationProvider live;
    EXPECT_TRUE(live.canChangeLocation());
    EXPECT_EQ(live.rawLocation(), "file:///somewhere");
}

} // namespace
} // namespace quillfern
