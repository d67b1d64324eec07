// The watch on the display's connection, over a socket pair that stands in for it: its hang-up,
// behind traffic nobody read, is told once on the watch's thread and then on the main thread, and
// a watch that goes first stops without waiting for one.

#include "platform/DisplayConnectionWatch.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace quillfern;

namespace {

class DisplayConnectionWatchTest : public ::testing::Test {
protected:
    DisplayConnectionWatchTest() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
    ~DisplayConnectionWatchTest() override
    {
        for (int end : ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    void serverSends(const char* bytes) { ASSERT_EQ(::write(ends[1], bytes, std::strlen(bytes)), ssize_t(std::strlen(bytes))); }
    void serverHangsUp()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }

    // [0] the program's end, [1] the server's.
    int ends[2] = {-1, -1};
};

} // namespace

TEST_F(DisplayConnectionWatchTest, AHangUpBehindUnreadTrafficIsToldOnceOnBothThreads)
{
    std::atomic<int> hangUps{0};
    std::atomic<bool> offTheMainThread{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    DisplayConnectionWatch watch(ends[0], [&] {
        offTheMainThread = std::this_thread::get_id() != mainThread;
        ++hangUps;
    });
    ASSERT_TRUE(watch.isWatching());
    QSignalSpy closed(&watch, &DisplayConnectionWatch::closed);

    // Events the program's own reader would take, left unread so that they stay readable all
    // along, then the hang-up behind them.
    serverSends("events");
    serverHangsUp();
    EXPECT_TRUE(closed.wait(5000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(hangUps, 1);
    EXPECT_TRUE(offTheMainThread);
}

TEST_F(DisplayConnectionWatchTest, AWatchThatGoesFirstTellsNothing)
{
    std::atomic<int> hangUps{0};
    {
        DisplayConnectionWatch watch(ends[0], [&] { ++hangUps; });
        ASSERT_TRUE(watch.isWatching());
    }
    serverHangsUp();
    EXPECT_EQ(hangUps, 0);
}

TEST(DisplayConnectionWatchWithoutDisplayTest, WatchesNothingWithoutAnXConnection)
{
    // The tests' application runs on the offscreen platform.
    DisplayConnectionWatch watch;
    EXPECT_FALSE(watch.isWatching());
}
