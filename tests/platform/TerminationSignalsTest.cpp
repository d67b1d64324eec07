#include "platform/TerminationSignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace quillfern {
namespace {

TEST(TerminationSignals, EachSignalArrivesOnTheMainThreadInOrder)
{
    ASSERT_TRUE(TerminationSignals::installHandlers());
    TerminationSignals terminations;
    QSignalSpy received(&terminations, &TerminationSignals::received);
    // Raised before anything reads the pipe: they wait there, in order.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::raise(signalNumber);
    while (received.count() < 3 && received.wait(5000)) {
    }
    TerminationSignals::restoreDefaultHandlers();
    ASSERT_EQ(received.count(), 3);
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(received.at(1).at(0).toInt(), SIGINT);
    EXPECT_EQ(received.at(2).at(0).toInt(), SIGHUP);
}

} // namespace
} // namespace quillfern
