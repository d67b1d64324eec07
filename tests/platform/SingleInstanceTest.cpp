#include "platform/SingleInstance.h"
#include "support/DescriptorShortage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfern {
namespace {

// A home of the test's own: the lock's folder and a runtime folder.
struct Home {
    QTemporaryDir folder;
    QString lock() const { return folder.filePath(QStringLiteral("data/Quillfern/quillfern.lock")); }
    QString runtime() const { return folder.path(); }
};

// The address of the first copy's socket, for raw connections.
sockaddr_un addressOf(const Home& home)
{
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(home.lock(), home.runtime()));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The temporary folder's path is short; one too long for the address would fail to connect.
    std::memcpy(address.sun_path, path.constData(), std::min(std::size_t(path.size()), sizeof address.sun_path - 1));
    return address;
}

// Runs a second copy's claim on a thread of its own, as another process would, while this thread's
// event loop lets the first copy answer.
SingleInstance::Outcome claimElsewhere(const Home& home, bool sendReopen)
{
    SingleInstance::Outcome outcome = SingleInstance::Outcome::first;
    QEventLoop loop;
    std::thread second([&] {
        SingleInstance copy(home.lock(), home.runtime());
        outcome = copy.claim(sendReopen, std::chrono::milliseconds(5000));
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    second.join();
    return outcome;
}

// Sends `bytes` to the first copy and waits until it has closed the connection.
bool sendAndWaitForClose(const QString& socketPath, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return false;
    QSignalSpy closed(&socket, &QLocalSocket::disconnected);
    socket.write(bytes);
    socket.flush();
    return closed.wait(5000) || socket.state() == QLocalSocket::UnconnectedState;
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToReopenOnce)
{
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first) << first.problem().toStdString();
    EXPECT_TRUE(QFile::exists(SingleInstance::socketPath(home.lock(), home.runtime())));
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    EXPECT_EQ(claimElsewhere(home, true), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopened.count(), 1);

    // A launch at login asks for nothing: the first copy already runs.
    EXPECT_EQ(claimElsewhere(home, false), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstance, AnythingButOneReopenLineIsClosedWithNoEffect)
{
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    const QString socket = SingleInstance::socketPath(home.lock(), home.runtime());
    const QByteArray messages[] = {
        "garbage\n",
        "REOPEN\n",
        "reopen\nreopen\n",
        "reopen \n",
        "\n",
        QByteArray(100, 'r'),
        QByteArray(64, 'x') + "\n",
        "reopen\r\n",
    };
    for (const QByteArray& message : messages) {
        EXPECT_TRUE(sendAndWaitForClose(socket, message)) << message.toStdString();
        EXPECT_EQ(reopened.count(), 0) << message.toStdString();
    }
    // The first copy still answers a proper request afterwards.
    EXPECT_EQ(claimElsewhere(home, true), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstance, AnotherUsersConnectionIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a child can act as another user only when the test runs as root";
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first) << first.problem().toStdString();
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    // The other user may pass through the runtime folder: only the socket's own permissions stand
    // in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(home.runtime()).constData(), 0711), 0);
    const sockaddr_un address = addressOf(home);

    // Exit status: 1 refused, 0 connected, 2 refused for another reason, 3 could not become nobody.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            [[maybe_unused]] const ssize_t sent = ::write(descriptor, "reopen\n", 7);
            ::_exit(0);
        }
        ::_exit(errno == EACCES ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened.count(), 0);
}

TEST(SingleInstance, AnAskerThatGaveUpBeforeTheAnswerNeverGetsItsWindowLater)
{
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    // The asker hears the answer only once its own deadline has passed, and ends without confirming.
    QByteArray answer;
    QEventLoop loop;
    std::thread asker([&] {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(home.lock(), home.runtime()));
        if (socket.waitForConnected(5000)) {
            socket.write("reopen\n");
            socket.waitForBytesWritten(5000);
            while (!answer.endsWith('\n') && socket.waitForReadyRead(5000))
                answer += socket.readAll();
            socket.disconnectFromServer();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    asker.join();
    EXPECT_EQ(answer, QByteArray("ok\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened.count(), 0);
}

TEST(SingleInstance, AStaleLockIsTakenOverAndAnUnusableOneReported)
{
    Home home;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.lock()).absolutePath()));
    // A lock left by a process that has ended (this host, a process id that cannot exist).
    QFile stale(home.lock());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("2147483647\nquillfern\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    {
        SingleInstance first(home.lock(), home.runtime());
        EXPECT_EQ(first.claim(true), SingleInstance::Outcome::first);
    }

    // A copy that holds the lock but whose socket a later launch cannot reach: one started with
    // another runtime folder, or one whose socket is gone. The later launch says why.
    SingleInstance holder(home.lock(), home.runtime());
    ASSERT_EQ(holder.claim(true), SingleInstance::Outcome::first);
    QTemporaryDir otherRuntime;
    SingleInstance elsewhere(home.lock(), otherRuntime.path());
    EXPECT_EQ(elsewhere.claim(true, std::chrono::milliseconds(200), std::chrono::milliseconds(0)),
              SingleInstance::Outcome::unreachable);
    EXPECT_TRUE(elsewhere.problem().contains(QStringLiteral("XDG_RUNTIME_DIR"))) << elsewhere.problem().toStdString();
    const QString socketPath = SingleInstance::socketPath(home.lock(), home.runtime());
    QLocalServer::removeServer(socketPath);
    SingleInstance late(home.lock(), home.runtime());
    EXPECT_EQ(late.claim(true, std::chrono::milliseconds(200), std::chrono::milliseconds(0)),
              SingleInstance::Outcome::unreachable);

    // One that takes the connection and never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketPath));
    SingleInstance waiting(home.lock(), home.runtime());
    EXPECT_EQ(waiting.claim(true, std::chrono::milliseconds(200)), SingleInstance::Outcome::notResponding);

    // A lock that cannot be made: the program runs without the guard.
    QFile blocker(home.folder.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance unusable(home.folder.filePath(QStringLiteral("blocked/quillfern.lock")), home.runtime());
    EXPECT_EQ(unusable.claim(true), SingleInstance::Outcome::lockUnavailable);
    EXPECT_FALSE(unusable.problem().isEmpty());
}

TEST(SingleInstance, TheLockOutlivesTheListeningWhenHandedOver)
{
    Home home;
    std::unique_ptr<QLockFile> kept;
    {
        SingleInstance first(home.lock(), home.runtime());
        ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
        kept = first.stopListeningKeepingLock();
        ASSERT_NE(kept, nullptr);
    }
    // The copy is ending: a launch now does not become a second copy.
    SingleInstance meanwhile(home.lock(), home.runtime());
    EXPECT_EQ(meanwhile.claim(true, std::chrono::milliseconds(200), std::chrono::milliseconds(0)),
              SingleInstance::Outcome::unreachable);
    kept.reset();
    SingleInstance after(home.lock(), home.runtime());
    EXPECT_EQ(after.claim(true), SingleInstance::Outcome::first);
}

// A launch while the first copy quits: that copy has stopped listening (or closes the connection
// as it stops) and still holds its lock while it writes its records. The launch waits for the lock
// and becomes the first copy instead of giving up.
TEST(SingleInstance, ALaunchDuringAQuitStartsOnceTheQuittingCopyHasEnded)
{
    struct Case {
        const char* name;
        // The quitting copy's socket still takes the connection, then closes it unanswered.
        bool closesTheConnection;
    };
    for (const Case& c : {Case{"socket gone", false}, Case{"connection closed unanswered", true}}) {
        SCOPED_TRACE(c.name);
        Home home;
        std::unique_ptr<QLockFile> quitting;
        {
            SingleInstance first(home.lock(), home.runtime());
            ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
            quitting = first.stopListeningKeepingLock();
        }
        ASSERT_FALSE(QFile::exists(SingleInstance::socketPath(home.lock(), home.runtime())));
        QLocalServer closing;
        if (c.closesTheConnection) {
            ASSERT_TRUE(closing.listen(SingleInstance::socketPath(home.lock(), home.runtime())));
            // The copy ends as soon as it has dropped the connection.
            QObject::connect(&closing, &QLocalServer::newConnection, [&] {
                delete closing.nextPendingConnection();
                quitting.reset();
            });
        }
        SingleInstance::Outcome outcome = SingleInstance::Outcome::unreachable;
        QEventLoop loop;
        std::thread launch([&] {
            SingleInstance copy(home.lock(), home.runtime());
            outcome = copy.claim(true, std::chrono::milliseconds(5000), std::chrono::milliseconds(5000));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!c.closesTheConnection)
            quitting.reset();
        loop.exec();
        launch.join();
        EXPECT_EQ(outcome, SingleInstance::Outcome::first);
    }
}

// A launch whose connection is closed before the answer while the socket stays (pushed out by a
// stream of connections) asks again, rather than waiting for a quit that is not happening.
TEST(SingleInstance, ALaunchClosedUnansweredAsksAgain)
{
    Home home;
    std::unique_ptr<QLockFile> held;
    {
        SingleInstance first(home.lock(), home.runtime());
        ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
        held = first.stopListeningKeepingLock();
    }
    // A holder that drops its first connection unanswered and answers the next ones.
    QLocalServer holder;
    ASSERT_TRUE(holder.listen(SingleInstance::socketPath(home.lock(), home.runtime())));
    int connections = 0;
    int reopened = 0;
    QObject::connect(&holder, &QLocalServer::newConnection, [&] {
        QLocalSocket* connection = holder.nextPendingConnection();
        if (++connections == 1) {
            delete connection;
            return;
        }
        QObject::connect(connection, &QLocalSocket::readyRead, connection, [&reopened, connection] {
            while (connection->canReadLine()) {
                const QByteArray line = connection->readLine();
                if (line == "reopen\n")
                    connection->write("ok\n");
                if (line == "go\n") {
                    ++reopened;
                    connection->write("done\n");
                }
            }
        });
    });
    EXPECT_EQ(claimElsewhere(home, true), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(connections, 2);
    EXPECT_EQ(reopened, 1);
}

// Many idle connections, then one that cannot be accepted for want of descriptors: the first copy
// keeps a bounded number open, and still answers a launch afterwards.
TEST(SingleInstance, TheSocketSurvivesAFloodAndAnAcceptWithoutDescriptors)
{
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    const sockaddr_un address = addressOf(home);
    const auto connectIdle = [&] {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor >= 0 && ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(descriptor);
            return -1;
        }
        return descriptor;
    };
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(connectIdle());
        ASSERT_GE(idle.back(), 0);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(first.connectionCount(), SingleInstance::kConnectionLimit);

    // Every descriptor below a lowered limit in use, then one more connection: its accept fails.
    {
        quillfern::testing::DescriptorShortage shortage(1);
        ASSERT_TRUE(shortage.holds());
        idle.push_back(connectIdle());
        ASSERT_GE(idle.back(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    EXPECT_TRUE(first.isListening());
    EXPECT_EQ(claimElsewhere(home, true), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_LE(first.connectionCount(), SingleInstance::kConnectionLimit);
    for (int descriptor : idle)
        ::close(descriptor);
}

// Runs this thread's event loop, where the first copy answers, until `done` or a generous guard.
bool answerUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer guard(std::chrono::seconds(20));
    QEventLoop loop;
    while (!done()) {
        if (guard.hasExpired())
            return false;
        loop.processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// A local program's connection, seen from its end.
struct RawConnection {
    int descriptor = -1;
    QByteArray received;
    bool closed = false;

    explicit RawConnection(const sockaddr_un& address)
    {
        descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor >= 0 && ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    ~RawConnection()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(const char* text) const
    {
        return ::send(descriptor, text, std::strlen(text), MSG_NOSIGNAL) == ssize_t(std::strlen(text));
    }
    // Takes what has arrived, without waiting; true once there is an answer or the first copy has
    // closed the connection.
    bool heard()
    {
        char buffer[64];
        ssize_t size = 0;
        while ((size = ::recv(descriptor, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.append(buffer, size);
        // The end, or the connection reset by a close with this end's request unread.
        if (size == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            closed = true;
        return closed || received.endsWith('\n');
    }
};

// Every place taken by launches that have asked and not yet confirmed (slow ones, on a busy
// machine): connections that say nothing never push one of them out, and a launch whose request
// waits to be read, not yet answered, is no silent connection.
TEST(SingleInstance, AConnectionThatHasAskedKeepsItsPlace)
{
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
    const sockaddr_un address = addressOf(home);
    std::vector<std::unique_ptr<RawConnection>> askers;
    for (int i = 0; i < SingleInstance::kConnectionLimit; ++i) {
        askers.push_back(std::make_unique<RawConnection>(address));
        ASSERT_TRUE(askers.back()->send("reopen\n"));
        ASSERT_TRUE(answerUntil([&] { return askers.back()->heard(); }));
        ASSERT_EQ(askers.back()->received, QByteArray("ok\n"));
    }

    // Silent ones and ones that hang up at once, more than there are places.
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 3 * SingleInstance::kConnectionLimit; ++i) {
        silent.push_back(std::make_unique<RawConnection>(address));
        const RawConnection hungUp(address);
    }
    const auto allHeard = [](auto& connections) {
        return std::all_of(connections.begin(), connections.end(), [](auto& connection) { return connection->heard(); });
    };
    ASSERT_TRUE(answerUntil([&] { return allHeard(silent); })) << "a silent connection was kept";
    for (auto& asker : askers) {
        asker->heard();
        EXPECT_FALSE(asker->closed) << "an asker was pushed out";
    }

    // A launch asks, and a silent connection comes in behind it before the first copy has read
    // the request.
    RawConnection launch(address);
    ASSERT_TRUE(launch.send("reopen\n"));
    RawConnection behind(address);
    ASSERT_TRUE(answerUntil([&] { return launch.heard(); }));
    EXPECT_EQ(launch.received, QByteArray("ok\n"));
    EXPECT_FALSE(launch.closed);
    EXPECT_LE(first.connectionCount(), SingleInstance::kConnectionLimit);
}

// A local program that connects and hangs up in a tight loop, on a thread of its own, until told
// to stop. A connect waits in a full queue for a bounded time only, so that the thread ends when
// told even while the first copy's loop does not run.
struct ConnectionStream {
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread thread;

    explicit ConnectionStream(const sockaddr_un& address)
    {
        thread = std::thread([this, address] {
            const timeval bound{0, 100 * 1000};
            while (!stop) {
                const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (descriptor < 0)
                    continue;
                ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
                if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    ++made;
                ::close(descriptor);
            }
        });
    }
    ~ConnectionStream()
    {
        stop = true;
        thread.join();
    }
};

// Launches are answered while a stream of connections comes in and after it: the stream neither
// keeps a launch out of the first copy's queue nor pushes its connection out.
TEST(SingleInstance, LaunchesAreAnsweredDuringAndAfterAStreamOfConnections)
{
    Home home;
    SingleInstance first(home.lock(), home.runtime());
    ASSERT_EQ(first.claim(true), SingleInstance::Outcome::first);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    constexpr int streamed = 20000;
    {
        // It runs until the launches are done, and at least `streamed` connections long.
        ConnectionStream stream(addressOf(home));
        ASSERT_TRUE(answerUntil([&] { return stream.made >= 2000; }));
        for (int launch = 1; launch <= 3; ++launch)
            EXPECT_EQ(claimElsewhere(home, true), SingleInstance::Outcome::handedOver) << "launch " << launch;
        ASSERT_TRUE(answerUntil([&] { return stream.made >= streamed; }));
    }
    EXPECT_EQ(claimElsewhere(home, true), SingleInstance::Outcome::handedOver);
    EXPECT_EQ(reopened.count(), 4);
    EXPECT_TRUE(first.isListening());
    EXPECT_LE(first.connectionCount(), SingleInstance::kConnectionLimit);
}

TEST(SingleInstance, TheSocketIsNamedAfterTheLocksFolder)
{
    Home home;
    const QString path = SingleInstance::socketPath(home.lock(), home.runtime());
    EXPECT_TRUE(path.startsWith(home.runtime() + QStringLiteral("/quillfern-")));
    EXPECT_EQ(path.size(), home.runtime().size() + QStringLiteral("/quillfern-").size() + 16);
    Home other;
    EXPECT_NE(SingleInstance::socketPath(other.lock(), home.runtime()), path) << "another home, another socket";
    // Two spellings of one folder meet at one socket.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.lock()).absolutePath()));
    const QString dotted = home.folder.path() + QStringLiteral("/data/./Quillfern/../Quillfern/quillfern.lock");
    EXPECT_EQ(SingleInstance::socketPath(dotted, home.runtime()), SingleInstance::socketPath(home.lock(), home.runtime()));
}

} // namespace
} // namespace quillfern
