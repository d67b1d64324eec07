#pragma once

// Kill campaigns: a step of the program runs as a program of its own (one test of this test
// program, started again) and kills itself with SIGKILL at a point chosen by number, as a crash or
// a `kill -9` would end it; the test then starts the model again on what the disk holds and looks.
//
// A point counts the calls to the file system of every layer below the step that leaves something
// on the disk: moves and renames, syncs, writes, the Trash's info files, the swap of two names, the
// record file's whole writes, and the steps of a replacement. Point p is the call p / 2 + 1, just
// before it when p is even, just after it took effect when p is odd; a point past the last call
// lets the step finish. The counting starts only once armed, so that what the start of the model
// writes is not part of the campaign.

#include "platform/BackgroundRunner.h"
#include "platform/NoReplaceMove.h"
#include "platform/NoReplaceWrite.h"
#include "support/LastGuard.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace quillfern::testing {

class KillSwitch {
public:
    // Killed at point `killAt`; a negative point never kills (the calls are only counted).
    explicit KillSwitch(int killAt)
        : state_(std::make_shared<State>())
    {
        state_->killAt = killAt;
    }

    // From here on calls count.
    void arm() const { state_->armed = true; }
    // The calls counted so far.
    int calls() const { return state_->count; }

    // Runs `call` as one counted call, killed before or after it when the point is there.
    template <class Call>
    auto around(Call call) const
    {
        const bool counted = state_->armed;
        const bool here = counted && ++state_->count == state_->killAt / 2 + 1 && state_->killAt >= 0;
        if (here && state_->killAt % 2 == 0)
            std::raise(SIGKILL);
        auto result = call();
        if (here)
            std::raise(SIGKILL);
        return result;
    }

    FileSystemCalls wrap(FileSystemCalls calls) const
    {
        const KillSwitch self = *this;
        calls.rename = [self, live = calls.rename](const char* a, const char* b) { return self.around([&] { return live(a, b); }); };
        calls.renameNoReplace = [self, live = calls.renameNoReplace](const char* a, const char* b) {
            return self.around([&] { return live(a, b); });
        };
        calls.link = [self, live = calls.link](const char* a, const char* b) { return self.around([&] { return live(a, b); }); };
        calls.write = [self, live = calls.write](int fd, const void* data, size_t size) {
            return self.around([&] { return live(fd, data, size); });
        };
        calls.fsync = [self, live = calls.fsync](int fd) { return self.around([&] { return live(fd); }); };
        return calls;
    }
    NoReplaceWriteCalls wrap(NoReplaceWriteCalls calls) const
    {
        const KillSwitch self = *this;
        calls.renameNoReplace = [self, live = calls.renameNoReplace](int fd, const char* a, const char* b) {
            return self.around([&] { return live(fd, a, b); });
        };
        calls.link = [self, live = calls.link](int fd, const char* a, const char* b) {
            return self.around([&] { return live(fd, a, b); });
        };
        calls.write = [self, live = calls.write](int fd, const void* data, size_t size) {
            return self.around([&] { return live(fd, data, size); });
        };
        return calls;
    }
    // renameat2(RENAME_EXCHANGE) within one folder, counted.
    std::function<int(int, const char*, const char*)> exchange() const
    {
        const KillSwitch self = *this;
        return [self](int fd, const char* a, const char* b) {
            return self.around([&] { return ::renameat2(fd, a, fd, b, RENAME_EXCHANGE); });
        };
    }
    // A step reached, counted as a call of its own.
    template <class Step>
    std::function<void(Step)> reached() const
    {
        const KillSwitch self = *this;
        return [self](Step) { self.around([] { return 0; }); };
    }

private:
    struct State {
        int killAt = -1;
        int count = 0;
        bool armed = false;
    };
    std::shared_ptr<State> state_;
};

// Runs each job in place, as `inner` would, with the job (a whole write of the record file) as one
// counted call: killed before it started or after it ended.
class KillingRunner final : public BackgroundRunner {
public:
    KillingRunner(BackgroundRunner& inner, KillSwitch kill)
        : inner_(inner)
        , kill_(std::move(kill))
    {
    }
    void submit(Work work, std::stop_token token) override
    {
        inner_.submit([work = std::move(work), kill = kill_](std::stop_token st) { return kill.around([&] { return work(st); }); },
                      std::move(token));
    }

private:
    BackgroundRunner& inner_;
    KillSwitch kill_;
};

// What a child prints when its step ran to its end: how many calls it counted.
inline void reportKillCampaignCalls(const KillSwitch& kill)
{
    std::printf("kill-campaign-calls: %d\n", kill.calls());
    std::fflush(stdout);
}

// How a child run ended.
struct ChildEnd {
    bool killed = false;
    // The calls the step counted, when it ran to its end.
    int calls = 0;
    std::string output;
};

// Runs `test` of this test program as a program of its own, with `variables` added to the
// environment; expects it to be killed or to pass.
inline ChildEnd runUntilKilled(const QString& test, const QHash<QString, QString>& variables)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        environment.insert(it.key(), it.value());
    // A killed child leaves its temporary folders behind: they go with this one.
    const QTemporaryDir temporary;
    EXPECT_TRUE(temporary.isValid());
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    EXPECT_TRUE(child.waitForStarted(kLastGuardMs));
    EXPECT_TRUE(child.waitForFinished(kChildRunGuardMs));
    ChildEnd end;
    end.output = child.readAll().toStdString();
    end.killed = child.exitStatus() == QProcess::CrashExit;
    if (end.killed)
        return end;
    EXPECT_EQ(child.exitCode(), 0) << end.output;
    EXPECT_NE(end.output.find("[  PASSED  ] 1 test"), std::string::npos) << end.output;
    const std::size_t at = end.output.find("kill-campaign-calls: ");
    if (at != std::string::npos)
        end.calls = std::atoi(end.output.c_str() + at + qstrlen("kill-campaign-calls: "));
    return end;
}

// The size and seed of a campaign: QUILLFERN_TEST_KILL_CAMPAIGN sets the number of rounds (a few by
// default, so that the suite stays short), QUILLFERN_TEST_KILL_SEED the seed.
struct KillCampaignSize {
    int rounds = 0;
    quint32 seed = 0;
    // The rounds were asked for.
    bool chosen = false;

    static KillCampaignSize fromEnvironment(int defaultRounds, quint32 defaultSeed)
    {
        KillCampaignSize size{defaultRounds, defaultSeed};
        if (qEnvironmentVariableIsSet("QUILLFERN_TEST_KILL_CAMPAIGN")) {
            size.rounds = qEnvironmentVariableIntValue("QUILLFERN_TEST_KILL_CAMPAIGN");
            size.chosen = true;
        }
        if (qEnvironmentVariableIsSet("QUILLFERN_TEST_KILL_SEED"))
            size.seed = quint32(qEnvironmentVariableIntValue("QUILLFERN_TEST_KILL_SEED"));
        return size;
    }
};

} // namespace quillfern::testing
