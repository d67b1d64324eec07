/*
 * Checks the blocking decode budget: a reservation that would push the total past the limit waits
 * until earlier ones are released, and a reservation on its own proceeds even above the limit.
 */
#include "imaging/ImageDecodeBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace quillfern {
namespace {

TEST(ImageDecodeBudget, ADecodeThatDoesNotFitWaitsForRoomAndOneAloneAlwaysFits)
{
    ImageDecodeBudget budget(1000);
    std::optional<ImageDecodeBudget::Reservation> first(budget.reserve(700));
    std::atomic<bool> secondHasRoom{false};
    std::thread second([&] {
        const ImageDecodeBudget::Reservation room = budget.reserve(600);
        secondHasRoom = true;
    });
    // Spins until the second thread is counted as waiting, so the checks below see it blocked
    // rather than not yet started.
    while (budget.waiting() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(secondHasRoom);
    EXPECT_EQ(budget.inUse(), 700);

    first.reset();
    second.join();
    EXPECT_TRUE(secondHasRoom);
    EXPECT_EQ(budget.inUse(), 0);

    // Larger than the whole budget, and alone: it goes ahead.
    {
        const ImageDecodeBudget::Reservation huge = budget.reserve(5000);
        EXPECT_EQ(budget.inUse(), 5000);
    }
    EXPECT_EQ(budget.inUse(), 0);
}

} // namespace
} // namespace quillfern
