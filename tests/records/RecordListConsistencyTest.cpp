// Record files that name one path or one id twice, as damage or another writer leaves them: after
// loading, one record per path and per id, the most decided one kept, and the file as found kept
// as a copy.

#include "records/RecordListConsistency.h"
#include "records/ScreenshotRecordStore.h"

#include "support/RecordBuilder.h"
#include "support/RecordFileFixture.h"

#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::RecordBuilder;
using testing::RecordFileFixture;
using State = ScreenshotItem::State;

TEST(RecordListConsistency, EachPathAndEachIdHasOneRecordAfterLoading)
{
    const QUuid one = RecordBuilder::uuid(101), two = RecordBuilder::uuid(102), three = RecordBuilder::uuid(103);
    const QString shot = QStringLiteral("/shots/a.png");
    const QString other = QStringLiteral("/shots/b.png");
    const FileIdentity known{QStringLiteral("00fd01"), 7, std::nullopt, 100};
    struct Case {
        const char* name;
        std::vector<ScreenshotItem> stored;
        // The records kept, by id, in order; an empty id stands for a record given a new id.
        std::vector<std::pair<QUuid, QString>> kept;
        std::vector<QUuid> dropped;
    };
    const Case cases[] = {
        {"nothing twice",
         {RecordBuilder().id(one).path(shot), RecordBuilder().id(two).path(other)},
         {{one, shot}, {two, other}}, {}},
        {"a Saved record and an expired Temporary one without identity at one path: the Saved one stays",
         {RecordBuilder().id(one).path(shot).state(State::temporary).expiresAt(Date::fromUnixSeconds(1)),
          RecordBuilder().id(two).path(shot).state(State::permanent).fileIdentity(known)},
         {{two, shot}}, {one}},
        {"one path written two ways: the first of two alike stays",
         {RecordBuilder().id(one).path(shot), RecordBuilder().id(two).path(QStringLiteral("/shots/./x/../a.png"))},
         {{one, shot}}, {two}},
        {"a pending record that knows its file outranks one that does not",
         {RecordBuilder().id(one).path(shot), RecordBuilder().id(two).path(shot).fileIdentity(known),
          RecordBuilder().id(three).path(other)},
         {{two, shot}, {three, other}}, {one}},
        {"one id at two paths: both files keep a record, the more decided its id",
         {RecordBuilder().id(one).path(shot), RecordBuilder().id(one).path(other).state(State::permanent)},
         {{QUuid(), shot}, {one, other}}, {}},
        {"one id and one path twice: one record",
         {RecordBuilder().id(one).path(shot), RecordBuilder().id(one).path(shot)},
         {{one, shot}}, {one}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFileFixture file;
        file.writeRecords(c.stored);
        const ScreenshotRecordStore::LoadResult loaded = file.store().load();

        ASSERT_EQ(loaded.items.size(), c.kept.size());
        QSet<QUuid> ids;
        for (std::size_t n = 0; n < c.kept.size(); ++n) {
            EXPECT_EQ(loaded.items[n].url.toLocalFile(), c.kept[n].second);
            if (!c.kept[n].first.isNull()) {
                EXPECT_EQ(loaded.items[n].id, c.kept[n].first);
            }
            ids.insert(loaded.items[n].id);
        }
        EXPECT_EQ(ids.size(), qsizetype(loaded.items.size())) << "one record per id";

        std::vector<ScreenshotItem> again = c.stored;
        EXPECT_EQ(RecordListConsistency::apply(again).dropped, c.dropped);

        // Anything left out or renumbered: the file as found is kept beside it, and is not
        // rewritten by loading.
        const bool repaired = c.kept.size() != c.stored.size() || std::any_of(c.kept.begin(), c.kept.end(), [](const auto& k) {
                                  return k.first.isNull();
                              });
        if (repaired) {
            EXPECT_EQ(file.backups(), QStringList{RecordFileFixture::backupName(QStringLiteral("backup"))});
            EXPECT_EQ(file.backupContents(RecordFileFixture::backupName(QStringLiteral("backup"))), file.contents());
        } else {
            EXPECT_TRUE(file.backups().isEmpty());
        }
        EXPECT_FALSE(loaded.keepFileUntouched);
    }
}

} // namespace
} // namespace quillfern
