// The live program quitting while its update check waits on a feed server that never answers: the
// connection never completes, or the TLS handshake completes and then nothing comes. SIGTERM ends
// the process within two seconds, and a launch while the check waits reaches the running copy.

#include "support/AnalysisFakeModelServer.h"
#include "support/Ed25519TestKey.h"
#include "support/LastGuard.h"
#include "support/TestCertificateAuthority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillfern {
namespace {

using testing::FakeModelServer;
using testing::kLastGuardMs;

// Runs the event loop until `done`, which the events it waits for make true (the server's requests,
// the processes' ends), looking again every tenth of a second for those that send no event (a
// connection attempt); false past the last guard.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer guard(kLastGuardMs);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

// A port on 127.0.0.1 whose queue of connections waiting to be accepted is full: the kernel drops
// every further connection attempt, so a client's connect waits until it gives up.
class FullListenQueue {
public:
    FullListenQueue()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 0) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // A queue of length zero still takes one connection; it fills the queue.
        filler_.connectToHost(QHostAddress::LocalHost, port_);
        filled_ = filler_.waitForConnected(kLastGuardMs);
    }
    ~FullListenQueue()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isReady() const { return filled_; }
    // Whether a connection to the port is being attempted now: a socket of this network namespace
    // in SYN_SENT towards it (the filler's is established).
    bool isBeingConnectedTo() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray remote = QByteArray("0100007F:") + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        constexpr char synSent[] = "02";
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[2] == remote && fields[3] == synSent)
                return true;
        }
        return false;
    }
    QByteArray url(const QByteArray& path) const { return "https://127.0.0.1:" + QByteArray::number(port_) + path; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    QTcpSocket filler_;
    bool filled_ = false;
};

struct Credentials {
    testing::TestCertificateAuthority authority{"Quillfern Test Authority"};
    testing::TestCertificate server = authority.issue("IP:127.0.0.1");
    testing::Ed25519TestKey key;
};

class QuitDuringUpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ca(home.filePath(QStringLiteral("authority.pem")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write(credentials.authority.certificatePem());
    }

    QString runtime() const { return home.filePath(QStringLiteral("run")); }

    // Starts the program with its feed at `feedUrl`, under the test's home, with no display.
    void launch(QProcess& process, const QByteArray& feedUrl)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(QUILLFERN_WITH_FEED_PROGRAM),
                      {QString::fromLatin1(feedUrl), QString::fromLatin1(credentials.key.publicKeyBase64()),
                       home.filePath(QStringLiteral("authority.pem"))});
        ASSERT_TRUE(process.waitForStarted(kLastGuardMs));
    }

    // While the check waits: a second launch hands over to the running copy and ends; then SIGTERM
    // ends the running copy within two seconds, cleanly.
    void expectRelaunchReachesItAndSigtermEndsIt(QProcess& program, const QByteArray& feedUrl)
    {
        QProcess again;
        launch(again, feedUrl);
        ASSERT_TRUE(again.waitForFinished(kLastGuardMs)) << "the second launch did not end";
        EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(again.exitCode(), 0) << "the second launch did not reach the running copy";
        ASSERT_EQ(program.state(), QProcess::Running) << "the running copy ended";

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(2000);
        const qint64 took = sinceSignal.elapsed();
        if (!ended) {
            program.kill();
            program.waitForFinished(kLastGuardMs);
        }
        ASSERT_TRUE(ended) << "still running " << took << " ms after SIGTERM";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    QTemporaryDir temporary;
    QDir home{temporary.path()};
    Credentials credentials;
};

// The handshake completes and the server then says nothing: the check holds a worker until SIGTERM.
TEST_F(QuitDuringUpdateCheck, AfterTheHandshakeASilentServerDoesNotHoldTheQuit)
{
    FakeModelServer silent([](const testing::ReceivedRequest&) { return std::nullopt; },
                           credentials.server.certificatePem, credentials.server.privateKeyPem);
    const QByteArray feedUrl = silent.url("/feed.json");
    QProcess program;
    launch(program, feedUrl);
    ASSERT_TRUE(waitFor([&] { return silent.requests().size() == 1 || program.state() != QProcess::Running; }))
        << "the automatic check at launch never asked for the feed";
    expectRelaunchReachesItAndSigtermEndsIt(program, feedUrl);
    EXPECT_EQ(silent.requests().size(), 1) << "the check was still waiting on its first request";
}

// The connection is never accepted: the check waits in connect until SIGTERM.
TEST_F(QuitDuringUpdateCheck, AConnectionThatNeverCompletesDoesNotHoldTheQuit)
{
    FullListenQueue stalled;
    if (!stalled.isReady())
        GTEST_SKIP() << "cannot fill a loopback listen queue here";
    const QByteArray feedUrl = stalled.url("/feed.json");
    QProcess program;
    launch(program, feedUrl);
    // The check starts once the program's event loop runs, which also answers a second launch.
    ASSERT_TRUE(waitFor([&] { return stalled.isBeingConnectedTo() || program.state() != QProcess::Running; })
                && program.state() == QProcess::Running)
        << "the automatic check at launch never tried to connect";
    expectRelaunchReachesItAndSigtermEndsIt(program, feedUrl);
}

} // namespace
} // namespace quillfern
