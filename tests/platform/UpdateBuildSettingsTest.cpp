#include "platform/UpdateBundleKeys.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateFeedClient.h"
#include "support/Ed25519TestKey.h"
#include "support/LastGuard.h"
#include "support/TestCertificateAuthority.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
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
    QByteArray errors;
};

// `input` is written to the program's standard input, which then ends.
Finished run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(quillfern::testing::kLastGuardMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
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

    // A feed every copy of the program would refuse is not signed, and the signer says why.
    const std::pair<QByteArray, QByteArray> refusals[] = {
        {R"({"version":"1.5","build":0,"url":"https://quillfern.example/d"})", R"("build" is 0, not a whole number)"},
        {R"({"version":"1.5","build":43,"url":"http://quillfern.example/d"})", R"("url" is "http://quillfern.example/d", not an https address)"},
        {"version 1.5", "the feed is not JSON (parse error at line 1, column 1"},
    };
    for (const auto& [refused, reason] : refusals) {
        SCOPED_TRACE(refused.toStdString());
        const QString refusedPath = folder.filePath(QStringLiteral("refused.json"));
        ASSERT_TRUE(writeFile(refusedPath, refused));
        const Finished signing = run(script, {keyPath, refusedPath});
        EXPECT_NE(signing.exitCode, 0);
        EXPECT_TRUE(signing.errors.contains(reason)) << signing.errors.toStdString();
        EXPECT_FALSE(QFile::exists(refusedPath + QStringLiteral(".sig")));
    }
}

// A key kept encrypted asks for its passphrase once, on the terminal, for signing and for the
// public key alike; without a terminal the signer says that it can't ask.
TEST(UpdateBuildSettings, SigningScriptAsksOnceForTheKeysPassphrase)
{
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("script"));
    const QString detach = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    if (terminal.isEmpty() || detach.isEmpty())
        GTEST_SKIP() << "script and setsid (util-linux) are not installed";
    QTemporaryDir folder;
    const Ed25519TestKey key;
    const QString plainPath = folder.filePath(QStringLiteral("plain.pem"));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString feedPath = folder.filePath(QStringLiteral("feed.json"));
    const QByteArray feed = R"({"version":"1.5","build":43,"url":"https://quillfern.example/download.html"})";
    ASSERT_TRUE(writeFile(plainPath, key.privateKeyPem()));
    ASSERT_TRUE(writeFile(feedPath, feed));
    ASSERT_EQ(run(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), plainPath, QStringLiteral("-aes-256-cbc"),
                                              QStringLiteral("-passout"), QStringLiteral("pass:kept secret"),
                                              QStringLiteral("-out"), keyPath})
                  .exitCode,
              0);
    ASSERT_TRUE(readFile(keyPath).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    const QString script = kSourceDir + QStringLiteral("/scripts/sign-update-feed");
    qputenv("QUILLFERN_CHECK_UPDATE_FEED", QUILLFERN_CHECK_UPDATE_FEED_PROGRAM);
    const QString signature = feedPath + QStringLiteral(".sig");
    // The script on a terminal of its own, typed into.
    const auto onTerminal = [&](const QStringList& arguments, const QByteArray& typed) {
        QStringList command{script};
        command += arguments;
        for (QString& word : command)
            word = u'\'' + word + u'\'';
        return run(terminal, {QStringLiteral("-qec"), command.join(u' '), QStringLiteral("/dev/null")}, typed);
    };

    const Finished signing = onTerminal({keyPath, feedPath}, "kept secret\n");
    EXPECT_EQ(signing.exitCode, 0) << signing.output.toStdString();
    EXPECT_EQ(signing.output.count("pass phrase"), 1) << signing.output.toStdString();
    EXPECT_TRUE(UpdateFeed::isSignatureValid(feed, readFile(signature), key.publicKey()));
    const Finished publicKey = onTerminal({QStringLiteral("--public-key"), keyPath}, "kept secret\n");
    EXPECT_EQ(publicKey.exitCode, 0) << publicKey.output.toStdString();
    EXPECT_EQ(publicKey.output.count("pass phrase"), 1) << publicKey.output.toStdString();
    EXPECT_TRUE(publicKey.output.trimmed().endsWith(key.publicKeyBase64())) << publicKey.output.toStdString();

    ASSERT_TRUE(QFile::remove(signature));
    const Finished mistyped = onTerminal({keyPath, feedPath}, "not it\n");
    EXPECT_NE(mistyped.exitCode, 0);
    EXPECT_TRUE(mistyped.output.contains("the passphrase of " + keyPath.toUtf8() + " was not accepted")) << mistyped.output.toStdString();
    EXPECT_FALSE(QFile::exists(signature));

    // No terminal to ask on: said plainly, not taken for a key of another kind.
    for (const QStringList& arguments : {QStringList{keyPath, feedPath}, QStringList{QStringLiteral("--public-key"), keyPath}}) {
        const Finished detached = run(detach, QStringList{QStringLiteral("-w"), script} + arguments);
        EXPECT_NE(detached.exitCode, 0);
        EXPECT_TRUE(detached.errors.contains(keyPath.toUtf8() + " is encrypted, and there is no terminal to ask for its passphrase"))
            << detached.errors.toStdString();
        EXPECT_FALSE(detached.errors.contains("not an Ed25519 private key")) << detached.errors.toStdString();
        EXPECT_TRUE(detached.output.isEmpty()) << detached.output.toStdString();
        EXPECT_FALSE(QFile::exists(signature));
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
