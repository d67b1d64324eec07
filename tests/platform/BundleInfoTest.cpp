#include "platform/BundleInfo.h"
#include "platform/BundleValues.h"
#include "support/LastGuard.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(BundleInfo, ValuesAreStringsOrNone)
{
    // Builds the map key from the same constant the lookup uses.
    const QString key = QString::fromLatin1(BundleInfo::kCopyright);
    // Surrounding spaces are kept, not trimmed.
    EXPECT_EQ(BundleInfo::string({{key, QStringLiteral(" x ")}}, BundleInfo::kCopyright), QStringLiteral(" x "));
    EXPECT_EQ(BundleInfo::string({{key, QString()}}, BundleInfo::kCopyright), QString());
    EXPECT_EQ(BundleInfo::string({}, BundleInfo::kCopyright), std::nullopt);
    EXPECT_EQ(BundleInfo::string({{key, 12}}, BundleInfo::kCopyright), std::nullopt);
    EXPECT_EQ(BundleInfo::string({{key, QByteArray("x")}}, BundleInfo::kCopyright), std::nullopt);

    // This build's values: a version, a whole build number, a copyright, an icon and help pages.
    const QVariantMap& main = BundleInfo::main();
    EXPECT_FALSE(BundleInfo::string(main, BundleInfo::kShortVersion).value_or(QString()).isEmpty());
    bool whole = false;
    // The build number must parse as a whole unsigned 64-bit value of at least 1; a failed parse
    // such as "1.2" leaves whole false.
    EXPECT_GE(BundleInfo::string(main, BundleInfo::kVersion).value_or(QString()).toULongLong(&whole), 1u);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(BundleInfo::string(main, BundleInfo::kCopyright).has_value());
    EXPECT_TRUE(BundleInfo::applicationIcon(main).has_value());
    EXPECT_EQ(BundleInfo::string(main, BundleInfo::kHelpBookName), QStringLiteral("help"));
}

TEST(BundleInfo, ConfigurationRefusesLinksAndNumbersTheProgramCouldNotUse)
{
    struct Case {
        const char* name;
        const char* website;
        const char* email;
        const char* build;
        bool accepted;
    };
    // A site must be https, end in a single / after the host (a port is allowed), and carry no
    // path. A mail address needs @ and a host, with no space or quote. A build is a positive whole
    // number within 64 bits: 18 digits fit, while 22 exceed the 20-digit limit near 1.8e19.
    const Case cases[] = {
        {"the defaults: no site, no mailbox", "", "", "1", true},
        {"a site and a mailbox", "https://quillfern.example/", "support@quillfern.example", "1", true},
        {"a port and a long build", "https://quillfern.example:8443/", "help+app@mail.quillfern.example",
         "123456789012345678", true},
        {"a site over http", "http://quillfern.example/", "support@quillfern.example", "1", false},
        {"a site without its final /", "https://quillfern.example", "support@quillfern.example", "1", false},
        {"a site with a path", "https://quillfern.example/app/", "support@quillfern.example", "1", false},
        {"a mail address without @", "https://quillfern.example/", "support.quillfern.example", "1", false},
        {"a mail address without a host", "https://quillfern.example/", "support@", "1", false},
        {"a mail address with a space", "https://quillfern.example/", "sup port@quillfern.example", "1", false},
        {"a mail address with a quote", "https://quillfern.example/", "a\"b@quillfern.example", "1", false},
        {"build 0", "https://quillfern.example/", "support@quillfern.example", "0", false},
        {"a build with a dot", "https://quillfern.example/", "support@quillfern.example", "1.2", false},
        {"a negative build", "https://quillfern.example/", "support@quillfern.example", "-3", false},
        {"a build past 64 bits", "https://quillfern.example/", "support@quillfern.example", "1234567890123456789012", false},
    };
    for (const Case& c : cases) {
        QProcess cmake;
        // The -D values come before -P so the script sees them; the command and source paths are
        // compile-time definitions.
        cmake.start(QStringLiteral(QUILLFERN_CMAKE_COMMAND),
                    {QStringLiteral("-DWEBSITE=") + QString::fromUtf8(c.website),
                     QStringLiteral("-DSUPPORT_EMAIL=") + QString::fromUtf8(c.email),
                     QStringLiteral("-DBUILD_NUMBER=") + QString::fromUtf8(c.build), QStringLiteral("-P"),
                     QStringLiteral(QUILLFERN_SOURCE_DIR) + QStringLiteral("/cmake/BundleInfoCheck.cmake")});
        ASSERT_TRUE(cmake.waitForFinished(testing::kLastGuardMs)) << c.name;
        // A crash and a nonzero exit both count as a refusal.
        EXPECT_EQ(cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0, c.accepted) << c.name;
    }
    // What this build was configured with passed the same check.
    const QByteArray email(bundle::kSupportEmail);
    const QByteArray website(bundle::kWebsiteUrl);
    EXPECT_TRUE(email.isEmpty() || email.contains('@'));
    EXPECT_TRUE(website.isEmpty() || website.startsWith("https://"));
}

} // namespace
} // namespace quillfern
