#include "platform/UpdateBundleKeys.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateFeedClient.h"
#include "support/Ed25519TestKey.h"
#include "support/LastGuard.h"
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;
using quillfern::testing::Ed25519TestKey;

namespace {

const QString kSourceDir = QStringLiteral(QUILLFERN_SOURCE_DIR);

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Finished {
    int exitCode = -1;
    QByteArray output;
};

Finished run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(quillfern::testing::kLastGuardMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}

} // namespace

TEST(UpdateBuildSettings, SigningScriptSignsTheExactBytesWithTheKeyGiven)
{
    QTemporaryDir folder;
    const Ed25519TestKey key;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString feedPath = folder.filePath(QStringLiteral("feed.json"));
    // No final line break: the signature covers exactly what is served.
    const QByteArray feed = R"({"version":"1.5","build":43,"url":"https://quillfern.example/download.html"})";
    ASSERT_TRUE(writeFile(keyPath, key.privateKeyPem()));
    ASSERT_TRUE(writeFile(feedPath, feed));
    const QString script = kSourceDir + QStringLiteral("/scripts/sign-update-feed");
    // The program's own reading of a feed, as this build made it.
    qputenv("QUILLFERN_CHECK_UPDATE_FEED", QUILLFERN_CHECK_UPDATE_FEED_PROGRAM);

    ASSERT_EQ(run(script, {keyPath, feedPath}).exitCode, 0);
    // Served beside the feed, to everyone.
    EXPECT_TRUE(QFile::permissions(feedPath + QStringLiteral(".sig")) & QFile::ReadOther);
    const QByteArray signatureFile = readFile(feedPath + QStringLiteral(".sig"));
    EXPECT_TRUE(UpdateFeed::isSignatureValid(feed, signatureFile, key.publicKey())) << signatureFile.toStdString();
    EXPECT_EQ(UpdateFeed::read(feed, signatureFile, key.publicKey())->build, 43u);
    EXPECT_EQ(readFile(feedPath), feed) << "the feed is left as it was";

    const Finished publicKey = run(script, {QStringLiteral("--public-key"), keyPath});
    EXPECT_EQ(publicKey.exitCode, 0);
    EXPECT_EQ(publicKey.output.trimmed(), key.publicKeyBase64());

    // A key of another kind signs nothing.
    const QString otherKeyPath = folder.filePath(QStringLiteral("p256.pem"));
    ASSERT_TRUE(writeFile(otherKeyPath, quillfern::testing::TestCertificateAuthority().issue("IP:127.0.0.1").privateKeyPem));
    const QString otherSignature = folder.filePath(QStringLiteral("other.sig"));
    EXPECT_NE(run(script, {otherKeyPath, feedPath, otherSignature}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(otherSignature));
    // Nor does it give a "public key" that would be no Ed25519 key at all.
    const Finished otherPublicKey = run(script, {QStringLiteral("--public-key"), otherKeyPath});
    EXPECT_NE(otherPublicKey.exitCode, 0);
    EXPECT_TRUE(otherPublicKey.output.trimmed().isEmpty()) << otherPublicKey.output.toStdString();

    // A feed every copy of the program would refuse is not signed.
    for (const QByteArray& refused : {QByteArray(R"({"version":"1.5","build":0,"url":"https://quillfern.example/d"})"),
                                      QByteArray(R"({"version":"1.5","build":43,"url":"http://quillfern.example/d"})"),
                                      QByteArray("version 1.5")}) {
        SCOPED_TRACE(refused.toStdString());
        const QString refusedPath = folder.filePath(QStringLiteral("refused.json"));
        ASSERT_TRUE(writeFile(refusedPath, refused));
        EXPECT_NE(run(script, {keyPath, refusedPath}).exitCode, 0);
        EXPECT_FALSE(QFile::exists(refusedPath + QStringLiteral(".sig")));
    }
}

TEST(UpdateBuildSettings, ConfigurationRefusesSettingsTheProgramCouldNotUse)
{
    const Ed25519TestKey key;
    struct Case {
        const char* name;
        QByteArray feedUrl;
        QByteArray publicKey;
        bool accepted;
    };
    const Case cases[] = {
        {"default: no feed, no key", "", "", true},
        {"a feed, no key", "https://quillfern.example/updates/feed.json", "", true},
        {"a key without a feed", "", key.publicKeyBase64(), false},
        {"with a key", "https://updates.quillfern.example:8443/v1/feed.json", key.publicKeyBase64(), true},
        {"http", "http://quillfern.example/updates/feed.json", "", false},
        {"no path", "https://quillfern.example", "", false},
        {"a folder", "https://quillfern.example/updates/", "", false},
        {"a query", "https://quillfern.example/feed.json?beta=1", "", false},
        {"a fragment", "https://quillfern.example/feed.json#x", "", false},
        {"credentials", "https://user@quillfern.example/feed.json", "", false},
        {"a quote", "https://quillfern.example/feed\".json", "", false},
        {"key of 31 bytes", "https://quillfern.example/feed.json", key.publicKey().left(31).toBase64(), false},
        {"key of 33 bytes", "https://quillfern.example/feed.json", (key.publicKey() + 'x').toBase64(), false},
        {"key without padding", "https://quillfern.example/feed.json",
         key.publicKey().toBase64(QByteArray::OmitTrailingEquals), false},
        {"key not Base64", "https://quillfern.example/feed.json", QByteArray(43, '-') + "=", false},
    };
    for (const Case& c : cases) {
        const Finished checked = run(QStringLiteral(QUILLFERN_CMAKE_COMMAND),
                                     {QStringLiteral("-DFEED_URL=") + QString::fromLatin1(c.feedUrl),
                                      QStringLiteral("-DPUBLIC_KEY=") + QString::fromLatin1(c.publicKey), QStringLiteral("-P"),
                                      kSourceDir + QStringLiteral("/cmake/UpdateSettingsCheck.cmake")});
        EXPECT_EQ(checked.exitCode == 0, c.accepted) << c.name;
        // What the build accepts, the program can use.
        if (c.accepted) {
            EXPECT_TRUE(c.feedUrl.isEmpty() || UpdateFeedClient::isUsableFeedUrl(c.feedUrl)) << c.name;
            EXPECT_TRUE(c.publicKey.isEmpty() || UpdateFeed::decodePublicKey(c.publicKey)) << c.name;
        }
    }
}

TEST(UpdateBuildSettings, ThisBuildsSettingsAreUsable)
{
    const QByteArray website(bundle::kWebsiteUrl);
    EXPECT_TRUE(website.isEmpty() || (website.startsWith("https://") && website.endsWith('/'))) << bundle::kWebsiteUrl;
    const QByteArray key(bundle::kUpdatePublicKey);
    const QByteArray feed(bundle::kUpdateFeedUrl);
    EXPECT_TRUE((feed.isEmpty() && key.isEmpty()) || UpdateFeedClient::isUsableFeedUrl(feed)) << bundle::kUpdateFeedUrl;
    EXPECT_TRUE(key.isEmpty() || UpdateFeed::decodePublicKey(key)) << bundle::kUpdatePublicKey;
}
