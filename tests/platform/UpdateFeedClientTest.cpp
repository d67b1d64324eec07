#include "platform/BoundedHttpClient.h"
#include "platform/LiveSoftwareUpdateComponent.h"
#include "platform/UpdateFeedClient.h"
#include "support/AnalysisFakeModelServer.h"
#include "support/AnalysisTestLoop.h"
#include "support/ConnectProxy.h"
#include "support/Ed25519TestKey.h"
#include "support/FakeUpdatePresenter.h"
#include "support/ImagingThreadRunner.h"
#include "support/MemoryPreferenceStore.h"
#include "support/RecordingUpdateDelegate.h"
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillfern;
using namespace quillfern::testing;

namespace {

const QByteArray kFeedPath = "/updates/feed.json";
const QByteArray kSignaturePath = "/updates/feed.json.sig";
const QUrl kDownloadPage(QStringLiteral("https://quillfern.example/download.html"));
const QByteArray kValidFeed =
    R"({"version":"1.5","build":43,"url":"https://quillfern.example/download.html","notes":"Faster popup."})";

QByteArray ok(const QByteArray& body) { return FakeModelServer::response(200, body); }

enum class Certificate { trusted, untrusted, otherName };
enum class Expect { offer, upToDate, unreachable, refused };

// What a check over HTTPS can meet: the server's certificate, its answers for the feed and its
// signature (none: the handler leaves the path to a flood), and what the person should see.
struct Row {
    const char* name;
    QByteArray feedReply;
    QByteArray signatureReply;
    Expect expect;
    Certificate certificate = Certificate::trusted;
    std::optional<FakeModelServer::Flood> feedFlood = std::nullopt;
};

// Certificates, keys and the trusted authority's file, made once for all tests of this file.
struct Credentials {
    TestCertificateAuthority authority{"Quillfern Test Authority"};
    TestCertificateAuthority stranger{"Someone Else"};
    TestCertificate server = authority.issue("IP:127.0.0.1");
    TestCertificate otherName = authority.issue("DNS:updates.quillfern.example");
    TestCertificate untrusted = stranger.issue("IP:127.0.0.1");
    Ed25519TestKey key;
    Ed25519TestKey otherKey;
    QTemporaryDir folder;
    QByteArray caFile = QFile::encodeName(folder.filePath(QStringLiteral("authority.pem")));

    Credentials()
    {
        QFile file(QFile::decodeName(caFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(authority.certificatePem()) < 0)
            ADD_FAILURE() << "cannot write the authority's certificate";
    }

    static Credentials& shared()
    {
        static Credentials credentials;
        return credentials;
    }

    const TestCertificate& certificate(Certificate which) const
    {
        switch (which) {
        case Certificate::untrusted:
            return untrusted;
        case Certificate::otherName:
            return otherName;
        case Certificate::trusted:
            break;
        }
        return server;
    }
};

// The live component and feed client against one server, on the Qt loop with manual timers.
struct Check {
    QtLoopWithManualTimers& loop;
    ImagingThreadRunner& runner;
    MemoryPreferenceStore preferences;
    CallLog log;
    RecordingUpdateDelegate delegate{log};
    FakeUpdatePresenter* presenter = nullptr;
    std::vector<QUrl> opened;
    // The message of the last alert the check showed and closed.
    QString lastAlertMessage;
    std::unique_ptr<LiveSoftwareUpdateComponent> component;

    Check(QtLoopWithManualTimers& mainLoop, ImagingThreadRunner& workers, const QByteArray& feedUrl,
          bool automatic, const QByteArray& publicKey = Credentials::shared().key.publicKeyBase64())
        : loop(mainLoop)
        , runner(workers)
    {
        preferences.preset(QString::fromLatin1(LiveSoftwareUpdateComponent::kAutomaticChecksKey), automatic);
        auto shown = std::make_unique<FakeUpdatePresenter>();
        shown->log = &log;
        presenter = shown.get();
        LiveSoftwareUpdateComponent::Environment environment;
        environment.mainLoop = &loop;
        environment.clock = &loop;
        environment.preferences = &preferences;
        environment.feed =
            std::make_unique<UpdateFeedClient>(loop, runner, feedUrl, publicKey, Credentials::shared().caFile);
        environment.presenter = std::move(shown);
        environment.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        environment.currentVersion = QStringLiteral("1.4");
        environment.currentBuild = 42;
        component = std::make_unique<LiveSoftwareUpdateComponent>(std::move(environment), delegate);
    }

    bool finished() const
    {
        return preferences.doubleValue(QString::fromLatin1(LiveSoftwareUpdateComponent::kLastCheckKey)).has_value();
    }

    // Starts the component and, unless it checks by itself, asks for a check; waits until it ends.
    void run(bool automatic)
    {
        component->start();
        if (!automatic)
            component->checkForUpdates();
        EXPECT_TRUE(processEventsUntil([&] { return finished(); }));
    }
};

struct Fixture {
    QtLoopWithManualTimers loop;
    ImagingThreadRunner runner;

    ~Fixture() { runner.waitUntilIdle(); }
};

// Checks what the person saw after one run and closes it.
void expectSeen(Check& check, Expect expect, bool automatic)
{
    const QString couldNot = QStringLiteral("Couldn’t Check for Updates");
    switch (expect) {
    case Expect::offer:
        ASSERT_EQ(check.presenter->offers.size(), 1u);
        EXPECT_EQ(check.presenter->offers.front().version, QStringLiteral("1.5"));
        check.presenter->answerOffer(true);
        EXPECT_EQ(check.opened, std::vector<QUrl>{kDownloadPage});
        EXPECT_EQ(check.log.calls, (QStringList{"willShowUpdate", "offer", "willEnd"}));
        return;
    case Expect::upToDate:
        if (automatic) {
            EXPECT_TRUE(check.log.calls.isEmpty());
            break;
        }
        ASSERT_EQ(check.presenter->alerts.size(), 1u);
        EXPECT_EQ(check.presenter->alerts.front().title, QStringLiteral("You’re Up to Date"));
        check.presenter->closeAlert();
        EXPECT_EQ(check.log.calls, (QStringList{"willShowAlert", "alert", "willEnd"}));
        break;
    case Expect::unreachable:
    case Expect::refused:
        if (automatic) {
            EXPECT_EQ(check.log.calls, QStringList{"aborted"}) << "an automatic check shows nothing";
            break;
        }
        ASSERT_EQ(check.presenter->alerts.size(), 1u);
        EXPECT_EQ(check.presenter->alerts.front().title, couldNot);
        EXPECT_EQ(check.presenter->alerts.front().message.startsWith(QStringLiteral("The update information")),
                  expect == Expect::refused)
            << check.presenter->alerts.front().message.toStdString();
        check.lastAlertMessage = check.presenter->alerts.front().message;
        check.presenter->closeAlert();
        EXPECT_EQ(check.log.calls, (QStringList{"aborted", "willShowAlert", "alert", "willEnd"}));
        break;
    }
    EXPECT_TRUE(check.presenter->offers.empty());
    EXPECT_TRUE(check.opened.empty());
}

QByteArray feedOfExactly(qsizetype size)
{
    const QByteArray head = R"({"version":"1.5","build":43,"url":"https://quillfern.example/download.html","padding":")";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'p') + tail;
}

std::vector<Row> rows()
{
    const Credentials& c = Credentials::shared();
    const auto signedBy = [](const Ed25519TestKey& key, const QByteArray& feed) { return ok(key.signatureFile(feed)); };
    // A feed that only differs from the valid one in `field`, signed by our key.
    const auto signedFeed = [&](const char* name, const QByteArray& feed, Expect expect) {
        return Row{name, ok(feed), signedBy(c.key, feed), expect};
    };
    const auto withField = [](const char* field) {
        QByteArray feed = R"({"version":"1.5","build":43,"url":"https://quillfern.example/download.html")";
        return feed + "," + field + "}";
    };
    QByteArray tampered = kValidFeed;
    tampered.replace("43", "44");
    const QByteArray redirectHead = "Location: /elsewhere/feed.json\r\n";
    const QByteArray huge = QByteArray::number(qint64(10) << 20);
    return {
        signedFeed("valid", kValidFeed, Expect::offer),
        signedFeed("valid at the size cap", feedOfExactly(UpdateFeed::kMaxFeedBytes), Expect::offer),
        signedFeed("same build", R"({"version":"1.4","build":42,"url":"https://quillfern.example/download.html"})",
                   Expect::upToDate),
        signedFeed("older build", R"({"version":"1.3","build":41,"url":"https://quillfern.example/download.html"})",
                   Expect::upToDate),
        // The signature.
        {"feed changed after signing", ok(tampered), signedBy(c.key, kValidFeed), Expect::refused},
        {"signed by another key", ok(kValidFeed), signedBy(c.otherKey, kValidFeed), Expect::refused},
        {"signature too short", ok(kValidFeed), ok(c.key.sign(kValidFeed).left(63).toBase64()), Expect::refused},
        {"signature not Base64", ok(kValidFeed), ok("%%% not a signature %%%"), Expect::refused},
        {"signature missing", ok(kValidFeed), FakeModelServer::response(404, "no such file"), Expect::refused},
        // The download page.
        signedFeed("page over http", withField("\"x\":1").replace("https://", "http://"), Expect::refused),
        signedFeed("page a file", R"({"version":"1.5","build":43,"url":"file:///tmp/install.sh"})", Expect::refused),
        signedFeed("page javascript", R"x({"version":"1.5","build":43,"url":"javascript:alert(1)"})x", Expect::refused),
        signedFeed("page relative", R"({"version":"1.5","build":43,"url":"download.html"})", Expect::refused),
        signedFeed("page empty", R"({"version":"1.5","build":43,"url":""})", Expect::refused),
        // Malformed feeds, signed.
        signedFeed("not JSON", "version 1.5, build 43", Expect::refused),
        signedFeed("an array", "[" + kValidFeed + "]", Expect::refused),
        signedFeed("build a string", R"({"version":"1.5","build":"43","url":"https://quillfern.example/d"})",
                   Expect::refused),
        signedFeed("build 1.5", R"({"version":"1.5","build":1.5,"url":"https://quillfern.example/d"})", Expect::refused),
        signedFeed("build 0", R"({"version":"1.5","build":0,"url":"https://quillfern.example/d"})", Expect::refused),
        signedFeed("build -1", R"({"version":"1.5","build":-1,"url":"https://quillfern.example/d"})", Expect::refused),
        signedFeed("build beyond 64 bits",
                   R"({"version":"1.5","build":18446744073709551616,"url":"https://quillfern.example/d"})",
                   Expect::refused),
        signedFeed("version missing", R"({"build":43,"url":"https://quillfern.example/d"})", Expect::refused),
        signedFeed("version empty", R"({"version":"","build":43,"url":"https://quillfern.example/d"})", Expect::refused),
        signedFeed("version with a control character",
                   R"({"version":"1.5\u001b[2J","build":43,"url":"https://quillfern.example/d"})", Expect::refused),
        signedFeed("notes not text", withField(R"("notes":{"en":"Faster"})"), Expect::refused),
        // Answers that are no answer.
        {"feed missing", FakeModelServer::response(404, "no"), signedBy(c.key, kValidFeed), Expect::unreachable},
        {"feed server error", FakeModelServer::response(500, "no"), signedBy(c.key, kValidFeed), Expect::unreachable},
        {"signature server error", ok(kValidFeed), FakeModelServer::response(503, "later"), Expect::unreachable},
        {"feed moved for good", FakeModelServer::response(301, "", redirectHead), signedBy(c.key, kValidFeed),
         Expect::unreachable},
        {"feed moved to http", FakeModelServer::response(302, "", "Location: http://127.0.0.1:9/elsewhere/feed.json\r\n"),
         signedBy(c.key, kValidFeed), Expect::unreachable},
        {"signature moved", ok(kValidFeed),
         FakeModelServer::response(302, "", "Location: /elsewhere/feed.json.sig\r\n"), Expect::unreachable},
        {"signature over 1 KiB", ok(kValidFeed), ok(c.key.signatureFile(kValidFeed) + QByteArray(1024, '\n')),
         Expect::unreachable},
        {"feed announcing 10 MiB", {}, signedBy(c.key, kValidFeed), Expect::unreachable, Certificate::trusted,
         FakeModelServer::Flood{"HTTP/1.1 200 OK\r\nContent-Length: " + huge + "\r\n\r\n", QByteArray(16 * 1024, ' ')}},
        {"feed streaming 10 MiB", {}, signedBy(c.key, kValidFeed), Expect::unreachable, Certificate::trusted,
         FakeModelServer::Flood{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(16 * 1024, ' ')}},
        // The connection.
        {"untrusted certificate", ok(kValidFeed), signedBy(c.key, kValidFeed), Expect::unreachable, Certificate::untrusted},
        {"certificate for another name", ok(kValidFeed), signedBy(c.key, kValidFeed), Expect::unreachable,
         Certificate::otherName},
    };
}

} // namespace

TEST(UpdateFeedClient, ChecksOverHttpsOfferOnlyAVerifiedNewerRelease)
{
    Fixture f;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const TestCertificate& certificate = Credentials::shared().certificate(row.certificate);
        FakeModelServer server(
            [&](const ReceivedRequest& request) -> std::optional<QByteArray> {
                if (request.path == kFeedPath)
                    return row.feedReply;
                if (request.path == kSignaturePath)
                    return row.signatureReply;
                return FakeModelServer::response(404, "");
            },
            certificate.certificatePem, certificate.privateKeyPem);
        if (row.feedFlood)
            server.floodOn(kFeedPath, *row.feedFlood);

        for (const bool automatic : {true, false}) {
            SCOPED_TRACE(automatic ? "automatic" : "by hand");
            Check check(f.loop, f.runner, server.url(kFeedPath), automatic);
            check.run(automatic);
            expectSeen(check, row.expect, automatic);
        }
        for (const ReceivedRequest& request : server.requests()) {
            EXPECT_TRUE(request.path == kFeedPath || request.path == kSignaturePath)
                << "a redirect's target is never asked: " << request.path.toStdString();
            EXPECT_EQ(request.method, "GET");
            EXPECT_FALSE(request.headers.toLower().contains("\r\ncookie:"));
        }
        if (row.certificate != Certificate::trusted) {
            EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent over a connection that is not trusted";
            EXPECT_GT(server.connections(), 0) << "the client did connect";
        }
        if (row.feedFlood) {
            EXPECT_TRUE(processEventsUntil([&] { return server.openFloods() == 0; })) << "the client hung up";
            EXPECT_LT(server.floodedBytes(), qint64(10) << 20) << "stopped at the cap, not at the end";
        }
    }
}

TEST(UpdateFeedClient, AFeedAddressThatIsNotHttpsIsNeverConnected)
{
    Fixture f;
    FakeModelServer plain([](const ReceivedRequest&) { return ok(kValidFeed); });
    const QByteArray url = plain.url(kFeedPath);
    ASSERT_TRUE(url.startsWith("http://"));
    for (const bool automatic : {true, false}) {
        Check check(f.loop, f.runner, url, automatic);
        EXPECT_FALSE(check.component->canCheckForUpdates());
        check.component->start();
        if (!automatic)
            check.component->checkForUpdates();
        EXPECT_TRUE(check.presenter->offers.empty());
        EXPECT_EQ(check.presenter->alerts.size(), automatic ? 0u : 1u) << "by hand, only its alert";
    }

    // The client refuses it by itself too, before any connection.
    UpdateFeedClient client(f.loop, f.runner, url, Credentials::shared().key.publicKeyBase64());
    EXPECT_FALSE(client.isConfigured());
    std::optional<UpdateFeedSource::Result> result;
    client.fetch([&](UpdateFeedSource::Result r) { result = r; });
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->kind, UpdateFeedSource::Result::Kind::unreachable);
    EXPECT_EQ(plain.connections(), 0);
}

TEST(UpdateFeedClient, FeedAddressesMustNameAnHttpsFile)
{
    struct Case {
        const char* url;
        bool usable;
    };
    const Case cases[] = {
        {"https://quillfern.example/updates/feed.json", true},
        {"https://quillfern.example:8443/feed", true},
        {"http://quillfern.example/updates/feed.json", false},
        {"ftp://quillfern.example/feed.json", false},
        {"file:///etc/feed.json", false},
        {"https://quillfern.example", false},
        {"https://quillfern.example/", false},
        {"https://quillfern.example/updates/", false},
        {"https://quillfern.example/feed.json?channel=beta", false},
        {"https://quillfern.example/feed.json#top", false},
        {"https://user:secret@quillfern.example/feed.json", false},
        {"https://quillfern.example/feed .json", false},
        {"/updates/feed.json", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateFeedClient::isUsableFeedUrl(c.url), c.usable) << c.url;

    Fixture f;
    const QByteArray key = Credentials::shared().key.publicKeyBase64();
    EXPECT_TRUE(UpdateFeedClient(f.loop, f.runner, cases[0].url, key).isConfigured());
    EXPECT_FALSE(UpdateFeedClient(f.loop, f.runner, cases[0].url, "").isConfigured()) << "no key, no checks";
    EXPECT_FALSE(UpdateFeedClient(f.loop, f.runner, cases[0].url, key.left(40)).isConfigured());
}

TEST(UpdateFeedClient, NoAnswerWithinThirtySecondsIsNoAnswer)
{
    Fixture f;
    const TestCertificate& certificate = Credentials::shared().server;
    FakeModelServer silent([](const ReceivedRequest&) { return std::nullopt; }, certificate.certificatePem,
                           certificate.privateKeyPem);
    Check check(f.loop, f.runner, silent.url(kFeedPath), /*automatic=*/false);
    check.component->start();
    check.component->checkForUpdates();
    ASSERT_TRUE(processEventsUntil([&] { return silent.requests().size() == 1; }));
    f.loop.advance(UpdateFeedClient::kTimeout);
    ASSERT_TRUE(processEventsUntil([&] { return check.finished(); }));
    expectSeen(check, Expect::unreachable, false);
}

namespace {

// Sets environment variables for one test and puts back what was there.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value)
    {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace

// Behind a proxy the desktop requires, the check goes through it, to the feed's own host, and still
// verifies the server's certificate and the feed's signature; a proxy that refuses is a server the
// check could not reach.
TEST(UpdateFeedClient, ChecksGoThroughTheEnvironmentsProxy)
{
    const Credentials& c = Credentials::shared();
    struct Case {
        const char* name;
        bool refuses;
        Certificate certificate;
        Expect expect;
    };
    const Case cases[] = {
        {"a proxy that tunnels", false, Certificate::trusted, Expect::offer},
        {"a proxy that tunnels to a stranger's certificate", false, Certificate::untrusted, Expect::unreachable},
        {"a proxy that refuses", true, Certificate::trusted, Expect::unreachable},
    };
    const auto namesProxy = [](const QString& message, const ConnectProxy& proxy) {
        return message.contains(QStringLiteral("through the proxy 127.0.0.1:") + QString::number(proxy.port()));
    };
    Fixture f;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TestCertificate& certificate = c.certificate(row.certificate);
        FakeModelServer server(
            [&](const ReceivedRequest& request) -> std::optional<QByteArray> {
                if (request.path == kFeedPath)
                    return ok(kValidFeed);
                return ok(c.key.signatureFile(kValidFeed));
            },
            certificate.certificatePem, certificate.privateKeyPem);
        ConnectProxy proxy(row.refuses);
        ScopedEnvironment environment;
        for (const char* name : {"https_proxy", "HTTPS_PROXY"})
            environment.set(name, proxy.url());
        for (const char* name : {"no_proxy", "NO_PROXY"})
            environment.set(name, "");

        Check check(f.loop, f.runner, server.url(kFeedPath), /*automatic=*/false);
        check.run(false);
        expectSeen(check, row.expect, false);
        ASSERT_FALSE(proxy.targets().isEmpty()) << "the check did not go through the proxy";
        EXPECT_EQ(proxy.targets().front(), "127.0.0.1:" + QByteArray::number(server.port()));
        EXPECT_EQ(server.requests().size(), row.expect == Expect::offer ? 2 : 0);
        // The person is sent to the proxy only when the proxy is what failed.
        EXPECT_EQ(namesProxy(check.lastAlertMessage, proxy), row.refuses) << check.lastAlertMessage.toStdString();
    }
}

// A proxy that is named but where nothing listens is the proxy's failure too; its credentials are
// never shown.
TEST(UpdateFeedClient, AProxyThatIsNotThereIsNamedWithoutItsCredentials)
{
    Fixture f;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QByteArray port = QByteArray::number(closed.serverPort());
    closed.close();
    ScopedEnvironment environment;
    for (const char* name : {"https_proxy", "HTTPS_PROXY"})
        environment.set(name, "http://someone:secret@127.0.0.1:" + port);
    for (const char* name : {"no_proxy", "NO_PROXY"})
        environment.set(name, "");

    Check check(f.loop, f.runner, "https://127.0.0.1:9/feed.json", /*automatic=*/false);
    check.run(false);
    expectSeen(check, Expect::unreachable, false);
    EXPECT_TRUE(check.lastAlertMessage.contains(QStringLiteral("through the proxy 127.0.0.1:") + QString::fromLatin1(port)))
        << check.lastAlertMessage.toStdString();
    EXPECT_FALSE(check.lastAlertMessage.contains(QStringLiteral("secret")));
}

TEST(EnvironmentProxy, FollowsTheVariablesAndTheirExemptions)
{
    struct Case {
        const char* name;
        const char* https;
        const char* all;
        const char* noProxy;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"none set", "", "", "", "https://a.example/f", ""},
        {"https_proxy", "http://p:1", "", "", "https://a.example/f", "http://p:1"},
        {"all_proxy when no https_proxy", "", "socks5://s:2", "", "https://a.example/f", "socks5://s:2"},
        {"exempt host", "http://p:1", "", "a.example", "https://a.example/f", ""},
        {"exempt domain with a dot", "http://p:1", "", ".example", "https://a.example/f", ""},
        {"another domain is not exempt", "http://p:1", "", "xample", "https://a.example/f", "http://p:1"},
        {"star exempts all", "http://p:1", "", "*", "https://a.example/f", ""},
        {"a list", "http://p:1", "", "b.test, a.example", "https://a.example/f", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment environment;
        for (const char* name : {"https_proxy", "HTTPS_PROXY"})
            environment.set(name, row.https);
        for (const char* name : {"all_proxy", "ALL_PROXY"})
            environment.set(name, row.all);
        for (const char* name : {"no_proxy", "NO_PROXY"})
            environment.set(name, row.noProxy);
        EXPECT_EQ(environmentProxyFor(row.url), QByteArray(row.expected));
    }
}
