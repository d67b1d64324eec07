/*
 * Checks ExpiryTable against a QHash holding the same dates. The first test runs 2000 seeded
 * random inserts, replacements and removals over 40 ids, compares sizes at every step, and checks
 * iteration, contains, value and constFind at the end. The second checks that equality ignores
 * insertion order and that clear empties the table.
 */
#include "services/ExpiryTable.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

using namespace quillfern;

// The table answers as a hash of the same dates would, through any series of inserts, replacements
// and removals (a removal moves the last entry into the hole, whose index must follow it).
TEST(ExpiryTable, AnswersAsAHashOfTheSameDates)
{
    std::vector<QUuid> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(QUuid::createUuid());
    ExpiryTable table;
    QHash<QUuid, Date> expected;
    // A fixed seed keeps the series of operations the same on every run.
    std::mt19937 random(5);
    for (int step = 0; step < 2000; ++step) {
        const QUuid& id = ids[random() % ids.size()];
        // About one step in three removes; the rest insert, replacing the date when the id is
        // already present.
        if (random() % 3 == 0) {
            // remove returns a count: 1 for a present id, 0 otherwise.
            EXPECT_EQ(table.remove(id), expected.remove(id) ? 1 : 0);
        } else {
            const Date date = Date::fromUnixSeconds(double(random() % 1000));
            table.insert(id, date);
            expected.insert(id, date);
        }
        ASSERT_EQ(table.size(), expected.size());
    }
    std::size_t walked = 0;
    for (const auto& [id, date] : table) {
        EXPECT_EQ(expected.value(id), date);
        ++walked;
    }
    EXPECT_EQ(walked, std::size_t(expected.size()));
    for (const QUuid& id : ids) {
        EXPECT_EQ(table.contains(id), expected.contains(id));
        // The Date{-1.0} default marks absent ids, since every inserted date is between 0 and 999
        // seconds.
        EXPECT_EQ(table.value(id, Date{-1.0}), expected.value(id, Date{-1.0}));
        EXPECT_EQ(table.constFind(id) == table.constEnd(), !expected.contains(id));
    }
}

TEST(ExpiryTable, EqualWhateverTheOrder)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const Date one = Date::fromUnixSeconds(1.0);
    const Date two = Date::fromUnixSeconds(2.0);
    // The same pairs in a different order are equal; a changed date or an extra entry is not.
    EXPECT_EQ((ExpiryTable{{a, one}, {b, two}}), (ExpiryTable{{b, two}, {a, one}}));
    EXPECT_NE((ExpiryTable{{a, one}, {b, two}}), (ExpiryTable{{a, one}, {b, one}}));
    EXPECT_NE((ExpiryTable{{a, one}}), (ExpiryTable{{a, one}, {b, two}}));
    ExpiryTable cleared{{a, one}};
    cleared.clear();
    EXPECT_TRUE(cleared.isEmpty());
    EXPECT_FALSE(cleared.contains(a));
}
