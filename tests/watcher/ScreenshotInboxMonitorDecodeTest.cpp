// What the watcher's decode test costs in memory: it must learn that an image decodes without
// holding its pixels.

#include "watcher/ScreenshotInboxMonitor.h"
#include "support/ImagingFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace quillfern;
using namespace quillfern::testing;

namespace {

// Starts a new peak of this process's resident memory (Linux 4.0 and later). False where the kernel
// does not offer it.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The peak of resident memory since the last reset, in bytes.
std::optional<qint64> peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return std::nullopt;
}

TEST(ScreenshotInboxMonitorDecode, ASmallFileOfAHugeImageIsCheckedInLittleMemory)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
    };
    // 16000 x 16000 RGB decodes to 1.02 GB, just within the allocation limit; 17000 x 17000 does
    // not, and is refused as the rest of the program would refuse to decode it.
    const Case cases[] = {
        {"16000 x 16000", zeroPng(16000, 16000, 8, 2), true},
        {"17000 x 17000", zeroPng(17000, 17000, 8, 2), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 2 * 1024 * 1024);
        const QString path = dir.filePath(QStringLiteral("bomb.png"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        if (!resetPeakMemory())
            GTEST_SKIP() << "this kernel keeps no resettable memory peak";
        const std::optional<qint64> before = peakMemory();
        ASSERT_TRUE(before);
        EXPECT_EQ(ScreenshotInboxMonitor::decodesCompletely(path), c.complete);
        EXPECT_LT(*peakMemory() - *before, 64 * 1024 * 1024);
    }
}

} // namespace
