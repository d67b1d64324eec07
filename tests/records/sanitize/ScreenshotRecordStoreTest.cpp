/*
 * Tests ScreenshotRecordStore: how it loads a record file and when it sets the file aside as a
 * backup instead, how decode reads records and arrivals, and how backups are named, stamped and
 * written. The backup cases include a full disk, a killed process, names already taken, other time
 * zones and special files at the record path. Each case gets a fresh RecordFileFixture, which
 * writes the record file and reads back its folder. The helpers at the top build record and
 * arrival JSON from a number, and write-call tables that lack some calls or fail at a chosen
 * write.
 */
#include "platform/FileSystemError.h"
#include "records/ScreenshotRecordStore.h"
#include "support/FileContents.h"
#include "support/RecordBuilder.h"
#include "support/RefusedWriteCalls.h"
#include "support/RecordFileFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillfern;
using quillfern::testing::RecordBuilder;
using quillfern::testing::RecordFileFixture;

namespace {

QByteArray record(unsigned number, const char* state = "pending")
{
    return QStringLiteral(R"({"id":"%1","url":"file:\/\/\/tmp\/%2.png","createdAt":%2.5,"state":"%3"})")
        .arg(RecordBuilder::uuid(number).toString(QUuid::WithoutBraces).toUpper())
        .arg(number)
        .arg(QLatin1String(state))
        .toUtf8();
}

// The calls of a file system without unnamed temporaries (`anonymous` false), and also without
// renames that refuse to replace and without hard links (`renameOrLink` false).
NoReplaceWriteCalls fileSystem(bool anonymous, bool renameOrLink)
{
    // Each flag passed on is the negation of a parameter, so `true` here means the call is
    // available and `false` means writeCallsRefusing is told to refuse it.
    return quillfern::testing::writeCallsRefusing({!anonymous, !renameOrLink, !renameOrLink});
}

// The write call numbered `failingWrite` lands half its bytes, then the disk is full.
NoReplaceWriteCalls fillingUpAt(int failingWrite, NoReplaceWriteCalls calls)
{
    // The count lives in a shared_ptr so every copy of the lambda stored in `calls` advances the
    // same counter.
    auto count = std::make_shared<int>(0);
    calls.write = [count, failingWrite](int fd, const void* data, size_t size) -> ssize_t {
        ++*count;
        if (*count < failingWrite)
            return ::write(fd, data, size);
        // The failing write returns a short count, not an error, so the store has to notice the
        // shortfall and write again; that next write then gets ENOSPC. For example, a 1000-byte
        // write lands 500 bytes.
        if (*count == failingWrite)
            return ::write(fd, data, size / 2);
        errno = ENOSPC;
        return -1;
    };
    return calls;
}

// Fills a buffer whose bytes depend on the index, so a copy that is shifted or cut short will not
// compare equal. For example, i=1 gives 7 and i=256 gives 1793 & 0xff = 1.
QByteArray everyByte(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return bytes;
}

} // namespace

TEST(ScreenshotRecordStore, LoadsEachKindOfFile)
{
    const QByteArray valid = record(1);
    // This record is well-formed but has no "state" key, so decode drops it and the load is
    // expected to make a backup.
    const QByteArray lacksState = R"({"id":"5C0EE200-0000-4000-8000-000000000009","url":"file:\/\/\/x.png","createdAt":1})";
    struct Case {
        const char* name;
        QByteArray contents;
        size_t records;
        const char* backup; // suffix word, or null for none
    };
    const Case cases[] = {
        {"empty list", "[]", 0, nullptr},
        {"bare list of good records", "[" + valid + "," + record(2, "permanent") + "]", 2, nullptr},
        {"bare list with one undecodable record", "[" + valid + "," + lacksState + "," + record(3) + "]", 2, "backup"},
        {"bare list with a non-object", "[" + valid + ",17]", 1, "backup"},
        {"current version", R"({"version":1,"items":[)" + valid + "]}", 1, nullptr},
        {"keys in any order", R"({"items":[)" + valid + R"(],"other":true,"version":1})", 1, nullptr},
        {"newer version", R"({"version":2,"items":[)" + valid + "]}", 1, "backup"},
        {"items without version", R"({"items":[)" + valid + "]}", 0, "unreadable"},
        {"version without items", R"({"version":1})", 0, "unreadable"},
        {"fractional version", R"({"version":1.5,"items":[]})", 0, "unreadable"},
        {"items not a list", R"({"version":1,"items":{}})", 0, "unreadable"},
        {"empty file", "", 0, "unreadable"},
        {"null", "null", 0, "unreadable"},
        {"a string", "\"[]\"", 0, "unreadable"},
        {"not JSON", "screenshots", 0, "unreadable"},
        {"truncated", R"({"version":1,"items":[)" + valid.left(40), 0, "unreadable"},
        {"invalid UTF-8", "[\"\xff\xfe\"]", 0, "unreadable"},
        {"deep nesting", QByteArray(100000, '['), 0, "unreadable"},
    };
    // Every case uses a fresh fixture, so backups left by one case cannot take names needed by the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFileFixture fixture;
        ASSERT_TRUE(fixture.isValid());
        fixture.write(c.contents);
        const auto result = fixture.store().load();
        EXPECT_EQ(result.items.size(), c.records);
        // A successful backup, or no need for one, leaves the store free to rewrite the file
        // later; only a failed backup sets keepFileUntouched.
        EXPECT_FALSE(result.keepFileUntouched);
        EXPECT_EQ(fixture.contents(), c.contents) << "loading must never change the record file";
        if (c.backup) {
            const QString name = RecordFileFixture::backupName(QString::fromLatin1(c.backup));
            EXPECT_EQ(fixture.backups(), QStringList{name});
            EXPECT_EQ(fixture.backupContents(name), c.contents);
            ASSERT_TRUE(result.backupURL);
            EXPECT_EQ(result.backupURL->toLocalFile(), QDir(fixture.folder()).filePath(name));
        } else {
            EXPECT_TRUE(fixture.backups().isEmpty());
            EXPECT_FALSE(result.backupURL);
        }
    }
}

// With no record file, load returns nothing and creates nothing, not even a backup or a temporary,
// so the folder stays empty.
TEST(ScreenshotRecordStore, MissingFileIsAFirstStart)
{
    RecordFileFixture fixture;
    const auto result = fixture.store().load();
    EXPECT_TRUE(result.items.empty());
    EXPECT_FALSE(result.keepFileUntouched);
    EXPECT_TRUE(QDir(fixture.folder()).isEmpty());
}

TEST(ScreenshotRecordStore, DecodeReportsVersionAndDropped)
{
    // A bare list reports version 0. The object with only "state" counts as dropped and is not an
    // error.
    const auto bare = ScreenshotRecordStore::decode("[" + record(1) + R"(,{"state":"pending"}])");
    EXPECT_EQ(bare.version, 0);
    EXPECT_EQ(bare.dropped, 1);
    ASSERT_EQ(bare.items.size(), 1u);
    EXPECT_EQ(bare.items[0].id, RecordBuilder::uuid(1));

    // decode reports a version newer than 1 as it was written; only load treats it as a reason for
    // a backup.
    const auto envelope = ScreenshotRecordStore::decode(R"({"version":7,"items":[)" + record(4) + "," + record(5) + "]}");
    EXPECT_EQ(envelope.version, 7);
    EXPECT_EQ(envelope.dropped, 0);
    ASSERT_EQ(envelope.items.size(), 2u);
    EXPECT_EQ(envelope.items[1].id, RecordBuilder::uuid(5));

    // A repeated "items": the last one counts, its losses alone included.
    const auto repeated = ScreenshotRecordStore::decode(R"({"items":[0,0,)" + record(2) + R"(],"version":1,"items":[)"
                                                        + record(3) + ",[],0]}");
    // The two entries dropped are `[]` and `0` from the second list; the two zeros of the first
    // list are not counted.
    EXPECT_EQ(repeated.dropped, 2);
    ASSERT_EQ(repeated.items.size(), 1u);
    EXPECT_EQ(repeated.items[0].id, RecordBuilder::uuid(3));

    // An object that has neither version nor items cannot be decoded at all and throws, unlike a
    // list with bad entries.
    EXPECT_THROW(ScreenshotRecordStore::decode("{}"), ScreenshotRecordStore::DecodeError);
}

// Builds an arrival whose url and firstSeen follow from `number`. `more` is spliced in before the
// closing brace to add further keys.
QByteArray arrival(int number, const char* more = "")
{
    return QStringLiteral(R"({"url":"file:\/\/\/tmp\/%1.png","firstSeen":%1.5%2})")
        .arg(number)
        .arg(QLatin1String(more))
        .toUtf8();
}

// Bad arrival entries are skipped one by one. A fromElsewhere value that is not a boolean does not
// drop the entry. The list is read wherever it stands among the keys.
TEST(ScreenshotRecordStore, DecodesArrivalsEntryByEntryUpToABound)
{
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<int> arrivals;
    };
    const QByteArray head = R"({"version":1,"items":[)" + record(1) + "]";
    const Case cases[] = {
        {"none", head + "}", {}},
        {"before the records", R"({"arrivals":[)" + arrival(2) + "," + arrival(3) + R"(],"version":1,"items":[]})", {2, 3}},
        {"entries that do not read are left out",
         head + R"(,"arrivals":[)" + arrival(2) + R"(,0,[],{"url":"https:\/\/x\/y.png","firstSeen":1},{"url":"file:\/\/\/a.png"},)"
             + arrival(3, R"(,"fromElsewhere":"yes")") + "," + arrival(4, R"(,"fromElsewhere":true)") + "]}",
         {2, 3, 4}},
        {"a repeated key: the last counts", head + R"(,"arrivals":[)" + arrival(2) + R"(],"arrivals":[)" + arrival(5) + "]}",
         {5}},
        {"a last one that is no list", head + R"(,"arrivals":[)" + arrival(2) + R"(],"arrivals":{"a":[]}})", {}},
        {"a bare list has none", "[" + record(1) + "]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = ScreenshotRecordStore::decode(c.text);
        std::vector<int> numbers;
        for (const SeenArrival& seen : decoded.arrivals)
            numbers.push_back(QFileInfo(seen.path).baseName().toInt());
        EXPECT_EQ(numbers, c.arrivals);
    }
    const auto flagged = ScreenshotRecordStore::decode(head + R"(,"arrivals":[)" + arrival(4, R"(,"fromElsewhere":true)") + "]}");
    ASSERT_EQ(flagged.arrivals.size(), 1u);
    // A boolean fromElsewhere is kept as the flag, and firstSeen 4.5 becomes Date{4.5}.
    EXPECT_EQ(flagged.arrivals[0], (SeenArrival{QStringLiteral("/tmp/4.png"), Date{4.5}, true}));

    // A list longer than any quit leaves: its first entries are taken, in order, and the records
    // beside it all the same.
    const int count = int(ScreenshotRecordStore::kArrivalsTaken) + 1000;
    QByteArray text = R"({"version":1,"arrivals":[)";
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? "," : "") + arrival(i);
    text += R"(],"items":[)" + record(1) + "]}";
    const auto decoded = ScreenshotRecordStore::decode(text);
    ASSERT_EQ(decoded.arrivals.size(), ScreenshotRecordStore::kArrivalsTaken);
    EXPECT_EQ(decoded.arrivals.front().path, QStringLiteral("/tmp/0.png"));
    EXPECT_EQ(decoded.arrivals.back().path,
              QStringLiteral("/tmp/%1.png").arg(ScreenshotRecordStore::kArrivalsTaken - 1));
    ASSERT_EQ(decoded.items.size(), 1u);
    // Arrivals past the bound are not counted in `dropped`, which counts records only.
    EXPECT_EQ(decoded.dropped, 0);
}

TEST(ScreenshotRecordStore, EnvelopeWritesVersionFirstAndReadsBack)
{
    const std::vector<ScreenshotItem> items = {RecordBuilder().withEveryField().build(), RecordBuilder().build()};
    const QByteArray encoded = ScreenshotRecordStore::Envelope{1, items}.encoded();
    // The encoder must write the version key before items, on a single line. The round trip below
    // checks that the fields survive.
    EXPECT_TRUE(encoded.startsWith(R"({"version":1,"items":[{"id":")")) << encoded.constData();
    EXPECT_FALSE(encoded.contains('\n'));
    const auto decoded = ScreenshotRecordStore::decode(encoded);
    EXPECT_EQ(decoded.version, 1);
    EXPECT_EQ(decoded.dropped, 0);
    EXPECT_EQ(decoded.items, items);
}

TEST(ScreenshotRecordStore, BackupNamesCountUpToAHundred)
{
    RecordFileFixture fixture;
    fixture.write("null");
    // Takes the unnumbered name and numbers 2 to 99, so the only free name left is number 100.
    fixture.occupy(RecordFileFixture::backupName(QStringLiteral("unreadable")));
    for (int n = 2; n <= 99; ++n)
        fixture.occupy(RecordFileFixture::backupName(QStringLiteral("unreadable"), n));

    auto result = fixture.store().load();
    EXPECT_FALSE(result.keepFileUntouched);
    const QString hundredth = RecordFileFixture::backupName(QStringLiteral("unreadable"), 100);
    EXPECT_EQ(fixture.backupContents(hundredth), "null");

    // Every name is taken now: no backup, so the file must be kept as it is.
    result = fixture.store().load();
    // With all 100 names taken, no backup is possible, so the store must not replace the file it
    // could not save.
    EXPECT_TRUE(result.keepFileUntouched);
    EXPECT_FALSE(result.backupURL);
    EXPECT_EQ(fixture.backups().size(), 100);
    EXPECT_EQ(fixture.contents(), "null");
}

TEST(ScreenshotRecordStore, TwoLoadsInOneSecondMakeTwoCopies)
{
    RecordFileFixture fixture;
    fixture.write("not json");
    fixture.store().load();
    // Both loads fall in the same second, so the second finds the first name taken and uses number
    // 2.
    fixture.store().load();
    EXPECT_EQ(fixture.backups(), (QStringList{RecordFileFixture::backupName(QStringLiteral("unreadable"), 2),
                                              RecordFileFixture::backupName(QStringLiteral("unreadable"))}));
}

TEST(ScreenshotRecordStore, FailedCopyLeavesNoPartialBackup)
{
    struct Case {
        const char* name;
        NoReplaceWriteCalls calls;
    };
    const Case cases[] = {
        {"the disk fills midway", fillingUpAt(1, fileSystem(true, true))},
        {"the disk fills midway, no unnamed temporaries", fillingUpAt(1, fileSystem(false, true))},
        // The hidden temporary is written whole; the copy made under the final name is not.
        {"the disk fills midway, no unnamed temporaries, renames or links", fillingUpAt(2, fileSystem(false, false))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFileFixture fixture;
        // The second entry fails to decode, so load wants a backup; the good record must still
        // come back when that backup fails.
        const QByteArray contents = "[" + record(1) + R"(,{"broken":true}])";
        fixture.write(contents);
        const auto result = fixture.store(c.calls).load();
        EXPECT_TRUE(result.keepFileUntouched);
        EXPECT_FALSE(result.backupURL);
        EXPECT_EQ(result.items.size(), 1u);
        // Only the record file may remain: no temporary and no partial backup under any name.
        EXPECT_EQ(folderEntries(fixture.folder()), QStringList{QStringLiteral("screenshots.json")});
        EXPECT_EQ(fixture.contents(), contents);
    }
}

// A backup cut short by the file size limit, in a child process: killed by SIGXFSZ as by any
// sudden end, or, with the signal ignored, failing with EFBIG. No file ever stands under a backup
// name unless it is complete; a complete one is the record file byte for byte.
TEST(ScreenshotRecordStore, BackupCutShortLeavesNothingUnderABackupName)
{
    struct Case {
        const char* name;
        bool killed;
        bool anonymous;
    };
    const Case cases[] = {
        {"killed while copying", true, true},
        {"killed while copying, no unnamed temporaries", true, false},
        {"the write fails", false, true},
    };
    const QByteArray contents = everyByte(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFileFixture fixture;
        fixture.write(contents);
        const ScreenshotRecordStore store = fixture.store(fileSystem(c.anonymous, true));
        // The file size limit and the signal disposition are changed only in the child, so the
        // parent can check the folder and make a real backup afterwards.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A zero core limit keeps a killed child from leaving a core file behind.
            const rlimit noCore{0, 0};
            // 256 KiB, a quarter of the 1 MiB contents, so every copy attempt runs past the limit.
            const rlimit limit{256 * 1024, 256 * 1024};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // The disposition is set before the limit is lowered, so the first write past the
            // limit already finds it in place.
            std::signal(SIGXFSZ, c.killed ? SIG_DFL : SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const auto url = store.backUp(QStringLiteral("backup"), RecordFileFixture::fixedNow());
            ::_exit(url ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            // Only the failing-write case checks the whole folder; a killed child has no chance to
            // remove its temporaries.
            EXPECT_EQ(folderEntries(fixture.folder()), QStringList{QStringLiteral("screenshots.json")});
        }
        EXPECT_TRUE(fixture.backups().isEmpty());
        EXPECT_EQ(fixture.contents(), contents);

        // In the parent, without the limit, the unnamed backup name must still be free; this shows
        // the child left nothing under it.
        const auto url = store.backUp(QStringLiteral("backup"), RecordFileFixture::fixedNow());
        ASSERT_TRUE(url);
        EXPECT_EQ(fixture.backups(), QStringList{RecordFileFixture::backupName(QStringLiteral("backup"))});
        EXPECT_TRUE(fixture.backupContents(url->fileName()) == contents);
    }
}

// The stamp is the wall clock of the store's zone, whole seconds, also where that is another day.
TEST(ScreenshotRecordStore, BackupStampFollowsTheTimeZone)
{
    struct Case {
        const char* zone;
        const char* stamp;
    };
    const Case cases[] = {
        {"UTC", "20261214-120059"},
        {"Asia/Kathmandu", "20261214-174559"},
        {"America/St_Johns", "20261214-083059"},
        {"Pacific/Kiritimati", "20261215-020059"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Zones are looked up by IANA name. GTEST_SKIP returns from the whole test, so the zones
        // after a missing one are not checked either.
        const QTimeZone zone{QByteArray(c.zone)};
        if (!zone.isValid())
            GTEST_SKIP() << "no time zone data for " << c.zone;
        RecordFileFixture fixture;
        fixture.write("[]");
        // The store is built directly with empty write calls and the given zone, and not through
        // the fixture.
        const ScreenshotRecordStore store(fixture.recordPath(), {}, zone);
        // Adding 59.999 seconds gives 59 in every stamp, so the seconds must be cut, not rounded.
        const auto url = store.backUp(QStringLiteral("backup"), RecordFileFixture::fixedNow().addingSeconds(59.999));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->fileName(), QStringLiteral("screenshots.backup-%1.json").arg(QLatin1String(c.stamp)));
    }
}

TEST(ScreenshotRecordStore, FolderOrFifoAtThePathIsUnreadableWithoutBlocking)
{
    RecordFileFixture fixture;
    // A FIFO at the record path would block a plain open for reading until a writer came, so load
    // must not wait on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fixture.recordPath()).constData(), 0600), 0);
    auto result = fixture.store().load();
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.keepFileUntouched); // a FIFO cannot be copied, so nothing may replace it
    EXPECT_TRUE(fixture.backups().isEmpty());

    RecordFileFixture folderFixture;
    // A folder at the record path is likewise unreadable and cannot be copied, so it must be kept
    // as it is.
    ASSERT_TRUE(QDir().mkdir(folderFixture.recordPath()));
    result = folderFixture.store().load();
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.keepFileUntouched);
}

TEST(ScreenshotRecordStore, BackupKeepsTheOriginalModeAndIsACopy)
{
    RecordFileFixture fixture;
    fixture.write("[]");
    const QByteArray path = QFile::encodeName(fixture.recordPath());
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    const auto url = fixture.store().backUp(QStringLiteral("backup"), RecordFileFixture::fixedNow());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->fileName(), RecordFileFixture::backupName(QStringLiteral("backup")));
    struct stat original, copy;
    ASSERT_EQ(::stat(path.constData(), &original), 0);
    ASSERT_EQ(::stat(QFile::encodeName(url->toLocalFile()).constData(), &copy), 0);
    // Only the permission bits are compared. The modification time must match to the nanosecond,
    // while the inode must differ, so the backup is a copy and not a hard link.
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
    EXPECT_NE(copy.st_ino, original.st_ino);
    EXPECT_EQ(fixture.contents(), "[]");
}

TEST(ScreenshotRecordStore, LivePathIsInTheDataFolder)
{
    // live() places the record file under the Quillfern data folder; only the end of the path is
    // fixed across machines.
    EXPECT_TRUE(ScreenshotRecordStore::live().filePath().endsWith(QStringLiteral("/Quillfern/screenshots.json")));
}
