/*
 * Eight threads load thumbnails of three PNGs, 64, 65 and 66 pixels wide, through
 * ThumbnailLoader's one static cache. They alternate between sizes 32 and 33 over five rounds,
 * while thread 0 clears the cache after its third load. Each thread's last load, round 4, asks for
 * 32, and every recorded width must be 32.
 */
#include "imaging/ThumbnailLoader.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// Loads of several views run in parallel against the one cache.
TEST(ThumbnailCacheThreads, ParallelLoadsShareTheCache)
{
    ThumbnailLoader::clearCache();
    QTemporaryDir folder;
    std::vector<QUrl> urls;
    for (int i = 0; i < 3; ++i) {
        const QString path = folder.filePath(QStringLiteral("%1.png").arg(i));
        ASSERT_TRUE(writeFile(path, encoded(quarteredImage(64 + i, 32), "png")));
        urls.push_back(QUrl::fromLocalFile(path));
    }
    std::vector<std::thread> threads;
    std::vector<int> widths(8, 0);
    for (int t = 0; t < 8; ++t) {
        // Each thread writes only its own slot of `widths`, so no two threads touch the same
        // element.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                const auto outcome = ThumbnailLoader::load(urls[std::size_t(t) % urls.size()], 32 + round % 2);
                widths[std::size_t(t)] = outcome.image.width();
                if (round == 2 && t == 0)
                    ThumbnailLoader::clearCache();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int width : widths)
        EXPECT_EQ(width, 32); // the last round asks for 32
}

} // namespace
} // namespace quillfern
