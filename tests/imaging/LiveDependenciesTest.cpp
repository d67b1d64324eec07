#include "imaging/LiveDependencies.h"

#include "imaging/ImageOperations.h"
#include "platform/CancellationError.h"
#include "records/OperationError.h"
#include "support/ServicesTemporaryHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

TEST(LiveDependencies, FillsTheAnalyzerAndTheWindowScan)
{
    ServicesTemporaryHome home;
    const AppModelDependencies live = liveDependencies();
    EXPECT_TRUE(live.analyzer);
    EXPECT_TRUE(live.monitor);
    EXPECT_TRUE(live.hotKeys);
    ASSERT_TRUE(live.scanWindows);

    // The scan reads the real file: one that is not an image is reported as unreadable.
    const QString path = home.path() + "/not-an-image.png";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    try {
        live.scanWindows(QUrl::fromLocalFile(path), {});
        ADD_FAILURE() << "a text file was scanned";
    } catch (const OperationError& error) {
        EXPECT_EQ(error, OperationError::unreadable);
    }

    // A stopped scan is not carried out.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(live.scanWindows(QUrl::fromLocalFile(path), stop.get_token()), CancellationError);
}

} // namespace
} // namespace quillfern
