#include "platform/QuillfernHelp.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(QuillfernHelpTest, AnchorsComeOnlyFromTheirExactRawValues)
{
    for (auto anchor : QuillfernHelp::kAllAnchors)
        EXPECT_EQ(QuillfernHelp::anchorFromRawValue(QuillfernHelp::rawValue(anchor)), anchor);
    for (const char* raw : {"", "QF-TROUBLESHOOTING", "qf-troubleshooting ", "troubleshooting", "qf-folder-mismatch.html"})
        EXPECT_EQ(QuillfernHelp::anchorFromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(QuillfernHelpTest, OpenHandsTheAnchorsPageToTheOpener)
{
    std::vector<QUrl> opened;
    QuillfernHelp::setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QuillfernHelp::open(QuillfernHelp::Anchor::troubleshooting);
    QuillfernHelp::setUrlOpener([](const QUrl&) { return false; });

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].fileName(), QStringLiteral("qf-troubleshooting.html"));
    EXPECT_EQ(opened[0].adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile(), QuillfernHelp::helpFolder());
}

} // namespace
} // namespace quillfern
