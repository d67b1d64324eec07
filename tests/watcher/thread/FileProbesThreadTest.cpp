/*
 * Four threads each call the mount, reachability and trash probes fifty times on a temporary
 * folder, while reading the shared mount table's snapshot. The main thread creates that table
 * first. A round counts only when the folder seems mounted and reachable and the never-created
 * file is not in the trash.
 */
#include "watcher/FileProbes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quillfern {
namespace {

// Reconciliation calls the probes from worker threads while the main thread owns the mount table.
TEST(FileProbesThreads, ProbesRunConcurrently)
{
    (void)MountTable::shared();
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    const QUrl file = QUrl::fromLocalFile(dir.filePath("missing.png"));
    std::atomic<int> reachable{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (isVolumeMounted(folder) && isFolderReachable(folder) && !isInTrash(file))
                    ++reachable;
                (void)MountTable::shared().snapshot()->mountPoints().size();
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    // 4 threads × 50 rounds = 200, so every round on every thread must pass.
    EXPECT_EQ(reachable.load(), 200);
}

} // namespace
} // namespace quillfern
