// The hook that runs first when something calls exit() on the main thread (Qt's xcb platform does
// when its display connection breaks): it runs before the destructors of static objects, also of
// those made after it was first armed once it is armed again, and it leaves another thread's exit()
// alone. Each case runs in a program of its own: this test program again, in the case's role.

#include "platform/ExitHook.h"

#include "support/LastGuard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

using namespace quillfern;

namespace {

constexpr const char* kRole = "QUILLFERN_EXIT_HOOK_ROLE";

// Says so on the standard output when the process takes it apart.
struct Announced {
    const char* name;
    ~Announced()
    {
        std::printf("destroyed %s\n", name);
        std::fflush(stdout);
    }
};

void makeStatic(const char* name)
{
    // One object per name: each call site makes its own.
    if (std::string(name) == "before") {
        static Announced before{"before"};
    } else {
        static Announced after{"after"};
    }
}

struct Ending {
    int status;
    std::string output;
};

Ending runRole(const char* role)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kRole), QString::fromLatin1(role));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ExitHookChild.*")});
    EXPECT_TRUE(child.waitForStarted(quillfern::testing::kLastGuardMs));
    EXPECT_TRUE(child.waitForFinished(quillfern::testing::kLastGuardMs));
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, child.readAll().toStdString()};
}

} // namespace

// The child's side: objects made before and after the hook is first armed, the hook armed again
// (as the display watch does at the hang-up), then exit(1) on this thread or on another one; or,
// not armed again, the warning Qt's xcb platform gives before its exit().
TEST(ExitHookChild, ExitsInItsRole)
{
    const QByteArray role = qgetenv(kRole);
    if (role.isEmpty())
        GTEST_SKIP() << "runs as a child of ExitHookTest";
    makeStatic("before");
    ExitHook::set([] {
        std::printf("hook ran\n");
        std::fflush(stdout);
        ::_exit(7);
    });
    ExitHook::runFirst();
    if (role == "warned") {
        // Not armed again after the later object: the warning Qt gives before its exit() runs it.
        ExitHook::runWhenWarned("The connection broke");
        makeStatic("after");
        qWarning("Something else happened");
        std::printf("went on after another warning\n");
        std::fflush(stdout);
        qWarning("The connection broke (error 1)");
        std::exit(1);
    }
    makeStatic("after");
    ExitHook::runFirst();
    if (role == "worker")
        std::thread([] { std::exit(1); }).join();
    std::exit(1);
}

TEST(ExitHookTest, RunsBeforeEveryStaticDestructorOnTheMainThreadOnly)
{
    struct Case {
        const char* role;
        int status;
        bool hookRuns;
    };
    const Case cases[] = {
        {"main", 7, true},
        // Armed before a static object was made, and told by the warning that comes before exit().
        {"warned", 7, true},
        // Another thread's exit() is not the event loop's: the process ends as exit() ends it.
        {"worker", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const Ending ending = runRole(c.role);
        EXPECT_EQ(ending.status, c.status) << ending.output;
        EXPECT_EQ(ending.output.find("hook ran") != std::string::npos, c.hookRuns) << ending.output;
        EXPECT_EQ(ending.output.find("destroyed") == std::string::npos, c.hookRuns) << ending.output;
        if (std::string(c.role) == "warned") {
            EXPECT_NE(ending.output.find("went on after another warning"), std::string::npos) << ending.output;
        }
    }
}
