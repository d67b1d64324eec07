/*
 * Checks that BookmarkFailureMemo asks the wrapped scope to resolve a failing bookmark only once
 * and answers from memory afterwards. A bookmark that resolves is resolved on every call. Making
 * bookmarks and starting or stopping access pass straight through to the scope.
 */
#include "services/BookmarkFailureMemo.h"

#include "support/FakeSecurityScopeAccess.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(BookmarkFailureMemo, ABookmarkThatFailsIsResolvedOnceASessionAndOthersEveryTime)
{
    auto scope = std::make_shared<FakeSecurityScopeAccess>();
    const QByteArray gone = "bookmark-of-a-file-restored-from-a-backup";
    const QByteArray found = FakeSecurityScopeAccess::bookmarkOf(QUrl::fromLocalFile(QStringLiteral("/home/me/Shot.png")));
    scope->resolutions.insert(gone, std::nullopt);
    BookmarkFailureMemo memo(scope);

    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(memo.resolveBookmark(gone));
        ASSERT_TRUE(memo.resolveBookmark(found));
    }
    // One resolution for the failing bookmark plus one per round for the good one: 1 + 3 = 4.
    EXPECT_EQ(scope->resolutionsAsked, 1 + 3);
    EXPECT_EQ(memo.rememberedFailures(), 1);

    // Access and new bookmarks are the scope's own.
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/home/me/Shot.png"));
    EXPECT_EQ(memo.makeBookmark(url), found);
    EXPECT_TRUE(memo.startAccessing(url));
    memo.stopAccessing(url);
    // A matched start and stop leaves no access open.
    EXPECT_EQ(scope->openAccesses(), 0);
    EXPECT_EQ(scope->starts.value(url), 1);
}

} // namespace
} // namespace quillfern
