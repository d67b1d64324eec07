#pragma once

// For tests of what the program does while the server of the volume it reads has stopped: an exFAT
// stick served through FUSE, with a folder `shots` on it, and the pid of the process that serves
// it. The test is skipped, saying why, where the stick cannot be mounted or its server cannot be
// found. The whole test, the stick's mount and unmount included, runs under one BlockingGuard of
// 60 s: a thread that waits on a server left stopped ends the test process rather than hold the run.

#include "support/BlockingGuard.h"
#include "support/FuseStickVolume.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace quillfern::testing {

class StoppableStickFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!stick.mounted())
            GTEST_SKIP() << stick.refusal().toStdString();
        ASSERT_TRUE(QDir().mkpath(shots));
        findServer();
    }

    // Stops the server until the guard is gone or resumed. With `watchdogSeconds`, a process of its
    // own resumes it after that long, should the test's thread wait on it after all.
    StoppedServer stopServer(int watchdogSeconds = 0) const { return StoppedServer(server, watchdogSeconds); }
    // Slows the server down until the guard is gone: see ThrottledServer.
    ThrottledServer throttleServer(int stoppedMs, int runningMs, int cycles) const
    {
        return ThrottledServer(server, stoppedMs, runningMs, cycles);
    }

    // Pulled and plugged in again: nothing of the volume's folders and files is left in the kernel's
    // memory, so every look at them asks the server, a new one. False when the test cannot go on: it
    // has then failed, or been skipped where the new server cannot be found.
    bool pluggedInAgain()
    {
        server = 0;
        plugInAgain();
        return server != 0;
    }

    BlockingGuard guard{60};
    ExfatFuseStick stick;
    const QString shots = stick.path(QStringLiteral("Shots"));
    pid_t server = 0;

private:
    void findServer()
    {
        server = fuseServerOf(stick.path());
        if (server == 0)
            GTEST_SKIP() << "the exFAT volume's FUSE server could not be found";
    }
    void plugInAgain()
    {
        ASSERT_EQ(stick.pull(), QString());
        ASSERT_EQ(stick.plugBackIn(), QString());
        findServer();
    }
};

} // namespace quillfern::testing
