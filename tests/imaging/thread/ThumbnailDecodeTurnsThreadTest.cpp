#include "imaging/DecodeSlots.h"
#include "imaging/ThumbnailLoader.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillfern {
namespace {

using namespace quillfern::testing;
using Kind = ThumbnailLoader::Outcome::Kind;

// The loader's four turns all taken by the test, so that loads queue up for one: what a person
// walking the list sets off while four earlier images still decode.
class ThumbnailTurns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThumbnailLoader::clearCache();
        held.reserve(4);
        for (int i = 0; i < 4; ++i)
            held.push_back(DecodeSlots::shared().acquire({}));
    }
    void TearDown() override
    {
        held.clear();
        for (std::thread& load : loads)
            load.join();
    }

    QUrl image(const QString& name) const
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(writeFile(path, encoded(quarteredImage(256, 128), "png")));
        return QUrl::fromLocalFile(path);
    }

    // Starts a load on a thread of its own and returns once it waits for a turn.
    std::future<ThumbnailLoader::Outcome> startWaiting(const QUrl& url, std::stop_token stop = {})
    {
        const int before = DecodeSlots::shared().waiting();
        std::packaged_task<ThumbnailLoader::Outcome()> task([url, stop] { return ThumbnailLoader::load(url, 64, stop); });
        std::future<ThumbnailLoader::Outcome> result = task.get_future();
        loads.emplace_back(std::move(task));
        while (DecodeSlots::shared().waiting() == before)
            std::this_thread::yield();
        return result;
    }

    static bool endsSoon(const std::future<ThumbnailLoader::Outcome>& result)
    {
        // A bound on an event, not a delay: the load ends at once or the test fails here.
        return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }

    QTemporaryDir folder;
    std::vector<std::optional<DecodeSlots::Slot>> held;
    std::vector<std::thread> loads;
};

TEST_F(ThumbnailTurns, AStoppedLoadLeavesItsWaitAtOnceWithoutDecoding)
{
    const quint64 decodesBefore = ThumbnailLoader::decodeCount();
    std::stop_source stop;
    std::future<ThumbnailLoader::Outcome> passedOver = startWaiting(image("passed.png"), stop.get_token());

    stop.request_stop();
    // Every turn is still taken: the load gives up without one.
    ASSERT_TRUE(endsSoon(passedOver));
    EXPECT_EQ(passedOver.get().kind, Kind::unreadable);
    EXPECT_EQ(DecodeSlots::shared().waiting(), 0);
    EXPECT_EQ(ThumbnailLoader::decodeCount(), decodesBefore);
}

// One turn: each waiter notes itself when its turn comes and gives it back at once, so the notes
// are in the order the turns were given.
TEST(DecodeSlots, AFreedTurnGoesToTheNewestWaiterFirst)
{
    DecodeSlots turns(1);
    std::optional<DecodeSlots::Slot> busy = turns.acquire({});
    std::mutex notesMutex;
    std::vector<int> notes;
    std::vector<std::thread> waiters;
    for (int waiter = 0; waiter < 3; ++waiter) {
        waiters.emplace_back([&, waiter] {
            const std::optional<DecodeSlots::Slot> turn = turns.acquire({});
            std::lock_guard lock(notesMutex);
            notes.push_back(turn ? waiter : -1);
        });
        while (turns.waiting() != waiter + 1)
            std::this_thread::yield();
    }
    busy.reset();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(notes, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(turns.waiting(), 0);
}

} // namespace
} // namespace quillfern
