#include "platform/JsonPreferenceStore.h"

#include "support/BlockingGuard.h"
#include "support/FileContents.h"
#include "support/DeferredRunner.h"
#include "support/FileSizeLimit.h"
#include "support/ManualMainLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfern {
namespace {

class JsonPreferenceStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Quillfern/preferences.json")); }
};

TEST_F(JsonPreferenceStoreTest, EveryKindSurvivesTheFileAndStaysApart)
{
    using Value = PreferenceStore::Value;
    const std::vector<std::pair<QString, Value>> cases = {
        {"integer", Value(std::int64_t(20))},
        {"string", Value(QStringLiteral("20"))},
        {"double", Value(20.0)},
        {"fraction", Value(0.75)},
        {"true", Value(true)},
        {"false", Value(false)},
        {"no-string", Value(QStringLiteral("NO"))},
        {"largest", Value(std::numeric_limits<std::int64_t>::max())},
        {"smallest", Value(std::numeric_limits<std::int64_t>::min())},
        {"bytes", Value(QByteArray("\x00\xff\x01 bookmark", 13))},
        {"empty-bytes", Value(QByteArray())},
        {"unicode", Value(QStringLiteral("Bildschirmfotos \u2019\u2026"))},
        {"infinity", Value(std::numeric_limits<double>::infinity())},
    };
    {
        JsonPreferenceStore store(path());
        for (const auto& [key, value] : cases)
            store.setValue(key, value);
        EXPECT_TRUE(store.isWritten());
    }
    JsonPreferenceStore reread(path());
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.toStdString());
        const auto stored = reread.value(key);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->index(), value.index());
        EXPECT_EQ(*stored, value);
    }
    EXPECT_FALSE(reread.boolValue("string"));
    EXPECT_FALSE(reread.integerValue("string"));
    EXPECT_FALSE(reread.integerValue("double"));
    EXPECT_FALSE(reread.doubleValue("integer"));
    EXPECT_FALSE(reread.boolValue("no-string"));
    EXPECT_EQ(reread.integerValue("integer"), 20);

    JsonPreferenceStore nanStore(path());
    nanStore.setValue("nan", std::numeric_limits<double>::quiet_NaN());
    const auto nan = JsonPreferenceStore(path()).doubleValue("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST_F(JsonPreferenceStoreTest, RemoveDeletesTheKeyFromTheFile)
{
    JsonPreferenceStore store(path());
    store.setValue("a", true);
    store.setValue("b", std::int64_t(3));
    store.remove("a");
    store.remove("never-set");
    JsonPreferenceStore reread(path());
    EXPECT_FALSE(reread.value("a"));
    EXPECT_EQ(reread.integerValue("b"), 3);
}

TEST_F(JsonPreferenceStoreTest, EntriesOfUnknownShapeReadAsAbsentAndAreWrittenBack)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    writeAll(path(), R"({"list": [1, 2], "nothing": null, "huge": 18446744073709551615,
        "tagged": {"$bytes": "not base64!"}, "other": {"x": 1}, "kept": 5})");
    JsonPreferenceStore store(path());
    for (const char* key : {"list", "nothing", "huge", "tagged", "other"})
        EXPECT_FALSE(store.value(key)) << key;
    EXPECT_EQ(store.integerValue("kept"), 5);

    store.setValue("new", QStringLiteral("x"));
    const QByteArray text = readAll(path());
    for (const char* fragment : {"\"list\"", "18446744073709551615", "not base64!", "\"other\""})
        EXPECT_TRUE(text.contains(fragment)) << fragment;
}

// A preference inside a valid object, nested `depth` deep after it.
QByteArray nested(int depth)
{
    return R"({"quillfern.analyze": false, "deep": )" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

TEST_F(JsonPreferenceStoreTest, DamagedFileIsKeptAsideBeforeTheFirstWrite)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"not JSON", "{ not json"},
        {"a list", "[1, 2, 3]"},
        {"a string", "\"text\""},
        {"invalid UTF-8", QByteArray("\xff\xfe", 2)},
        // Nesting like this overflowed the stack on the first write, or grew the file to hundreds
        // of megabytes of indentation.
        {"nested 50,000 deep", nested(50000)},
        {"nested 20,000 deep", nested(20000)},
        // A valid object, but far larger than settings take: read whole, it held up the start for
        // seconds per hundred megabytes.
        {"larger than 1 MiB", R"({"quillfern.analyze": false, "deep": ")" + QByteArray(1 << 21, 'x') + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray& content = c.content;
        QTemporaryDir local;
        const QString file = local.filePath("preferences.json");
        writeAll(file, content);
        JsonPreferenceStore store(file);
        EXPECT_FALSE(store.value("quillfern.analyze")) << "the defaults are used";
        // Reading alone leaves the damaged file where it is.
        EXPECT_EQ(readAll(file), content);

        store.setValue("quillfern.analyze", false);
        const QStringList aside = QDir(local.path()).entryList({"preferences.damaged-*.json"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression("^preferences\\.damaged-\\d{8}-\\d{6}\\.json$").match(aside.first()).hasMatch());
        EXPECT_EQ(readAll(QDir(local.path()).filePath(aside.first())), content);
        EXPECT_EQ(JsonPreferenceStore(file).boolValue("quillfern.analyze"), false);
        EXPECT_FALSE(readAll(file).contains("deep")) << "nothing of the damaged file is written back";

        // Later writes do not set anything else aside.
        store.setValue("quillfern.analyze", true);
        EXPECT_EQ(QDir(local.path()).entryList({"preferences.damaged-*.json"}, QDir::Files).size(), 1);
    }
}

TEST_F(JsonPreferenceStoreTest, AFifoInPlaceOfTheFileGivesDefaultsWithoutWaiting)
{
    QTemporaryDir local;
    const QString file = local.filePath("preferences.json");
    ASSERT_TRUE(makeFifo(file));
    BlockingGuard guard;
    JsonPreferenceStore store(file);
    EXPECT_FALSE(store.value("quillfern.analyze"));

    // Like a damaged file, it is set aside at the first write, and a real file takes its place.
    store.setValue("quillfern.analyze", true);
    EXPECT_TRUE(store.isWritten());
    EXPECT_EQ(QDir(local.path()).entryList({"preferences.damaged-*.json"}, QDir::System).size(), 1);
    EXPECT_EQ(JsonPreferenceStore(file).boolValue("quillfern.analyze"), true);
}

TEST_F(JsonPreferenceStoreTest, FailedWriteLeavesTheOldFileWhole)
{
    // A name so long that the temporary file beside it cannot be named: every write fails, even
    // with permission to write anywhere.
    const QString longPath = dir.filePath(QString(250, 'p') + ".json");
    writeAll(longPath, R"({"first": 1})");
    JsonPreferenceStore store(longPath);
    store.setValue("second", std::int64_t(2));
    EXPECT_FALSE(store.isWritten());
    EXPECT_EQ(readAll(longPath), R"({"first": 1})");
    // The change stays in memory for the next write.
    EXPECT_EQ(store.integerValue("second"), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A disk that fills up part way through: the store must not count a cut-off file as written.
TEST_F(JsonPreferenceStoreTest, FullDiskKeepsTheOldFile)
{
    JsonPreferenceStore store(path());
    store.setValue("first", std::int64_t(1));
    const QByteArray before = readAll(path());
    {
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        store.setValue("second", QString(4096, 'x'));
    }
    EXPECT_FALSE(store.isWritten());
    EXPECT_EQ(readAll(path()), before);
}

TEST_F(JsonPreferenceStoreTest, NextWriteCatchesUpAfterAFailure)
{
    // A file where the store's folder belongs makes writes fail until it is cleared away.
    const QString blocker = dir.filePath("blocked");
    writeAll(blocker, "in the way");
    const QString file = blocker + "/preferences.json";
    JsonPreferenceStore store(file);
    store.setValue("second", std::int64_t(2));
    EXPECT_FALSE(store.isWritten());

    ASSERT_TRUE(QFile::remove(blocker));
    store.setValue("third", std::int64_t(3));
    EXPECT_TRUE(store.isWritten());
    JsonPreferenceStore reread(file);
    EXPECT_EQ(reread.integerValue("second"), 2);
    EXPECT_EQ(reread.integerValue("third"), 3);
}


// With a runner the file is read by the runner's job, not by the constructor; an access that comes
// before the job reads it itself, and the job then reads nothing more.
TEST_F(JsonPreferenceStoreTest, WithARunnerTheFileIsReadByItsJob)
{
    ManualClock clock;
    ManualMainLoop loop{clock};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    writeAll(path(), R"({"quillfern.popup-seconds": 5})");
    {
        DeferredRunner runner{loop};
        JsonPreferenceStore store(path(), &runner);
        ASSERT_EQ(runner.pendingCount(), 1);
        writeAll(path(), R"({"quillfern.popup-seconds": 7})");
        runner.runNext();
        EXPECT_EQ(store.integerValue("quillfern.popup-seconds"), 7);
    }
    DeferredRunner runner{loop};
    JsonPreferenceStore store(path(), &runner);
    EXPECT_EQ(store.integerValue("quillfern.popup-seconds"), 7);
    writeAll(path(), R"({"quillfern.popup-seconds": 9})");
    runner.runAll();
    EXPECT_EQ(store.integerValue("quillfern.popup-seconds"), 7);
}

TEST_F(JsonPreferenceStoreTest, WithAWriterChangesAnswerAtOnceAndTheLatestStateIsWrittenOffTheCallersThread)
{
    ManualClock clock;
    ManualMainLoop loop{clock};
    DeferredRunner runner{loop};
    auto settle = [&] {
        do
            loop.runUntilIdle();
        while (runner.runAll() > 0);
    };
    JsonPreferenceStore store(path(), &runner);
    int reports = 0;
    store.setWriteFailureListener([&] { ++reports; });
    for (std::int64_t seconds = 3; seconds <= 10; ++seconds)
        store.setValue("quillfern.popup-seconds", seconds);
    EXPECT_EQ(store.integerValue("quillfern.popup-seconds"), 10);
    EXPECT_FALSE(store.isWritten());
    EXPECT_FALSE(QFile::exists(path()));

    settle();
    EXPECT_TRUE(store.isWritten());
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(JsonPreferenceStore(path()).integerValue("quillfern.popup-seconds"), 10);
    EXPECT_FALSE(store.writeFailure());

    {
        // The disk refuses the next state: the reason stays until a write succeeds.
        const FileSizeLimit full(rlim_t(4));
        store.setValue("quillfern.analyze", false);
        settle();
    }
    ASSERT_TRUE(store.writeFailure());
    EXPECT_TRUE(store.writeFailure()->contains(path())) << store.writeFailure()->toStdString();
    EXPECT_FALSE(store.isWritten());
    EXPECT_EQ(JsonPreferenceStore(path()).boolValue("quillfern.analyze"), std::nullopt);

    store.setValue("quillfern.analyze", true);
    EXPECT_EQ(store.finishWriting(std::chrono::seconds(0)), std::nullopt);
    EXPECT_TRUE(store.isWritten());
    EXPECT_EQ(JsonPreferenceStore(path()).boolValue("quillfern.analyze"), true);
}

} // namespace
} // namespace quillfern
