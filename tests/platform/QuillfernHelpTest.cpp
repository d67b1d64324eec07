/*
 * Tests QuillfernHelp's anchors, the mapping from each anchor to a page, and the handing of URLs
 * to an opener. Anchors turn into raw strings and back only on an exact match. pageURL resolves an
 * anchor to its raw value plus ".html" in a folder, and falls back to index.html when that page is
 * absent. While a RecordingHelpOpener exists, open, showHelp and openURL are expected to pass it
 * their URLs in call order. The last test scans the shipped help folder for missing pages,
 * scripts, remote loads and broken links.
 */
#include "platform/QuillfernHelp.h"

#include "support/RecordingHelpOpener.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

// Creates name.html with a short doctype. It returns true only if the file opened and at least one
// byte was written.
bool writePage(const QString& folder, const QString& name)
{
    QFile page(folder + QLatin1Char('/') + name + QStringLiteral(".html"));
    return page.open(QIODevice::WriteOnly) && page.write("<!DOCTYPE html>") > 0;
}

TEST(QuillfernHelpTest, AnchorsComeOnlyFromTheirExactRawValues)
{
    // Every anchor must survive the round trip through its raw value.
    for (auto anchor : QuillfernHelp::kAllAnchors)
        EXPECT_EQ(QuillfernHelp::anchorFromRawValue(QuillfernHelp::rawValue(anchor)), anchor);
    // The empty string, a change of case, a trailing space, a missing prefix and a file suffix
    // must each give no anchor.
    for (const char* raw : {"", "QF-TROUBLESHOOTING", "qf-troubleshooting ", "troubleshooting", "qf-folder-mismatch.html"})
        EXPECT_EQ(QuillfernHelp::anchorFromRawValue(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(QuillfernHelpTest, AnAnchorOpensItsOwnPageOrElseTheStartPage)
{
    QTemporaryDir complete;
    // Holds only index.html, so every anchor's own page is absent there.
    QTemporaryDir withoutPages;
    for (const char* name : {"index", "qf-folder-mismatch", "qf-troubleshooting"})
        ASSERT_TRUE(writePage(complete.path(), QString::fromLatin1(name)));
    ASSERT_TRUE(writePage(withoutPages.path(), QStringLiteral("index")));
    for (auto anchor : QuillfernHelp::kAllAnchors) {
        const QString raw = QuillfernHelp::rawValue(anchor);
        // With the page present, the URL is that page itself, for example qf-troubleshooting.html
        // in complete.
        EXPECT_EQ(QuillfernHelp::pageURL(anchor, complete.path()),
                  QUrl::fromLocalFile(complete.filePath(raw + QStringLiteral(".html"))));
        EXPECT_EQ(QuillfernHelp::pageURL(anchor, withoutPages.path()),
                  QUrl::fromLocalFile(withoutPages.filePath(QStringLiteral("index.html"))))
            << "a missing page opens the start page";
    }
}

TEST(QuillfernHelpTest, OpeningHandsThePagesToTheOpener)
{
    RecordingHelpOpener opener;
    // The one-argument pageURL compared below uses the default folder, which the next check ties
    // to helpFolder.
    QuillfernHelp::open(QuillfernHelp::Anchor::troubleshooting);
    QuillfernHelp::showHelp();
    const QUrl mail(QStringLiteral("mailto:support@quillfern.example"));
    QuillfernHelp::openURL(mail);

    ASSERT_EQ(opener.opened.size(), 3u);
    EXPECT_EQ(opener.opened[0], QuillfernHelp::pageURL(QuillfernHelp::Anchor::troubleshooting));
    // Removing the file name and the trailing slash leaves the folder the page was opened from.
    EXPECT_EQ(opener.opened[0].adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toLocalFile(),
              QuillfernHelp::helpFolder());
    EXPECT_EQ(opener.opened[1], QuillfernHelp::startPageURL());
    EXPECT_EQ(opener.opened[1].fileName(), QStringLiteral("index.html"));
    EXPECT_EQ(opener.opened[2], mail);
}

TEST(QuillfernHelpTest, TheBookNameIsAStringOrNone)
{
    const QString key = QString::fromLatin1(BundleInfo::kHelpBookName);
    EXPECT_EQ(QuillfernHelp::helpBookName({{key, QStringLiteral("help")}}), QStringLiteral("help"));
    EXPECT_EQ(QuillfernHelp::helpBookName({}), std::nullopt);
    // Only a string value counts: a number or a string list gives none.
    EXPECT_EQ(QuillfernHelp::helpBookName({{key, 3}}), std::nullopt);
    EXPECT_EQ(QuillfernHelp::helpBookName({{key, QStringList{QStringLiteral("help")}}}), std::nullopt);
    EXPECT_EQ(QuillfernHelp::helpBookName(), QStringLiteral("help"));
}

// The pages the program ships: one per anchor, the start page and the licences, static and local.
TEST(QuillfernHelpTest, TheShippedPagesAnswerEveryAnchorAndLoadNothingFromElsewhere)
{
    const QDir pages(QStringLiteral(QUILLFERN_SOURCE_DIR) + QStringLiteral("/resources/help"));
    QStringList required{QStringLiteral("index.html"), QStringLiteral("licenses.html")};
    for (auto anchor : QuillfernHelp::kAllAnchors)
        required.append(QuillfernHelp::rawValue(anchor) + QStringLiteral(".html"));
    for (const QString& name : required)
        EXPECT_TRUE(pages.exists(name)) << name.toStdString();

    // Matches script tags, javascript: URLs and inline handlers such as onclick=, in any case.
    // remoteLoad then catches any src, or link href, whose quoted value begins with a scheme like
    // "https:".
    const QRegularExpression script(QStringLiteral("<script|javascript:|\\son[a-z]+\\s*="),
                                    QRegularExpression::CaseInsensitiveOption);
    // Whatever a page loads (style sheets, images) comes from beside it.
    const QRegularExpression remoteLoad(QStringLiteral("(src|<link[^>]*href)\\s*=\\s*\"[a-z]+:"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Captures the href value up to a quote or "#", so "page.html#part" checks page.html, and a
    // bare "#part" doesn't match.
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
    // Only the top-level *.html files are scanned. Other files beside them are checked only if
    // some page links to them.
    for (const QString& name : pages.entryList({QStringLiteral("*.html")})) {
        QFile file(pages.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QString page = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(page.contains(script)) << name.toStdString();
        EXPECT_FALSE(page.contains(remoteLoad)) << name.toStdString();
        // Every page a page links to is there.
        for (auto match = link.globalMatch(page); match.hasNext();) {
            const QString target = match.next().captured(1);
            EXPECT_TRUE(pages.exists(target)) << name.toStdString() << " links to " << target.toStdString();
        }
    }
}

} // namespace
} // namespace quillfern
