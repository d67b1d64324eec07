// Following a cloud download: accepted, arrived, stalled, refused and cancelled, on the manual clock.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;
using States = QHash<QUuid, DownloadState>;

// Each test gets a fresh harness and model; `accepts` and `asked` belong to the fixture, so a test
// can change the download answer after the model is made.
class AppModelDownloadsTest : public ::testing::Test {
protected:
    // A started model with one record evicted to the cloud.
    AppModel& started(std::function<void(AppModelDependencies&)> adjust = {})
    {
        h.records.writeRecords({RecordBuilder().id(id).url(file).fileBookmark(FakeSecurityScopeAccess::bookmarkOf(file))});
        // The file is both dataless and ubiquitous, which is what makes `canDownload` true at the
        // end of `started`; clearing `datalessFiles` later is how a test makes the file arrive.
        h.datalessFiles.insert(file);
        h.ubiquitousFiles.insert(file);
        AppModelDependencies dependencies = h.dependencies();
        dependencies.startDownload = [this](const QUrl& url) {
            asked.push_back(url);
            return accepts;
        };
        if (adjust)
            adjust(dependencies);
        AppModel& model = h.make(std::move(dependencies));
        model.start();
        // Start-up work must finish before `canDownload` is checked, or the record would not yet
        // be known as evicted.
        h.settle();
        EXPECT_TRUE(model.canDownload(id));
        return model;
    }
    // Moves time by whole seconds, running the checks that fall due on the way.
    void advance(int seconds)
    {
        for (int s = 0; s < seconds; ++s) {
            h.loop.advance(1s);
            // Settling after each one-second step lets work posted by one check finish before the
            // next check is due.
            h.settle();
        }
    }

    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    const QUrl file = h.file(QStringLiteral("cloud.png"));
    bool accepts = true;
    std::vector<QUrl> asked;
};

TEST_F(AppModelDownloadsTest, AFileThatArrivesAfterSevenSecondsIsSeenAtTheCheckAtEight)
{
    AppModel& model = started();
    const int openBefore = h.securityScope->openAccesses();
    model.requestDownload(id);
    // A second request for a record already followed adds nothing: `asked` holds the URL once
    // after settling.
    model.requestDownload(id);
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::requesting}}));
    EXPECT_TRUE(model.downloadWatches().contains(id));
    // The request runs only here; until then the state is `requesting`.
    h.settle();
    EXPECT_EQ(asked, std::vector<QUrl>{file});
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::downloading}}));
    // Access was held for the request and let go.
    EXPECT_EQ(h.securityScope->openAccesses(), openBefore);

    advance(7);
    // After seven seconds the file has arrived, but no check has run since, so the state still
    // reads `downloading`.
    h.datalessFiles.clear();
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::downloading}}));
    advance(1);
    EXPECT_TRUE(model.downloadStates().isEmpty());
    EXPECT_FALSE(model.downloadWatches().contains(id));
    // The reconciliation that followed cleared the marks.
    EXPECT_FALSE(model.evictedItemIDs().contains(id));
    EXPECT_FALSE(model.reconcileTask());
}

TEST_F(AppModelDownloadsTest, AFileThatNeverArrivesStallsAtTheTimeOut)
{
    AppModel& model = started();
    model.requestDownload(id);
    h.settle();
    // With the default stall time, 119 seconds after the request is still `downloading` and the
    // 120th second stalls it.
    advance(119);
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::downloading}}));
    advance(1);
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::stalled}}));
    EXPECT_FALSE(model.downloadWatches().contains(id));
}

TEST_F(AppModelDownloadsTest, AStallTimeOfZeroStallsAtOnceAndARefusalIsShown)
{
    AppModel& model = started([](AppModelDependencies& d) { d.downloadStallTimeout = Duration::zero(); });
    model.requestDownload(id);
    h.settle();
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::stalled}}));

    // A stalled record may be requested again; the refusal is decided only when the request runs
    // at the next settle.
    accepts = false;
    model.requestDownload(id);
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::requesting}}));
    h.settle();
    EXPECT_EQ(model.downloadStates(), (States{{id, DownloadState::refused}}));
    EXPECT_FALSE(model.downloadWatches().contains(id));
}

TEST_F(AppModelDownloadsTest, ACancelledWatchChangesNothingWhenItsLateResultComes)
{
    AppModel& model = started();
    model.requestDownload(id);
    // The request is out; the answer has not come back yet.
    h.loop.runUntilIdle();
    // Exactly one request is queued and unanswered, so the cancel below races its result.
    ASSERT_EQ(h.runner.pendingCount(), 1);
    int changes = 0;
    QObject::connect(&model, &AppModel::downloadStatesChanged, [&] { ++changes; });
    model.cancelDownload(id);
    EXPECT_EQ(changes, 1);
    h.settle();
    // 130 seconds passes the 120-second stall time, so any late answer or stall would have raised
    // `changes`.
    advance(130);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.downloadStates().isEmpty());
    EXPECT_FALSE(model.downloadWatches().contains(id));
    // Cancelling what is not followed publishes nothing.
    model.cancelDownload(id);
    EXPECT_EQ(changes, 1);
}

TEST_F(AppModelDownloadsTest, OnlyAnEvictedCloudFileThatIsAvailableCanBeDownloaded)
{
    AppModel& model = started();
    // Emptying the cloud item IDs, and asking for an id with no record, both leave nothing
    // requested.
    model.setICloudItemIDs({});
    model.requestDownload(id);
    model.requestDownload(RecordBuilder::uuid(2));
    EXPECT_TRUE(model.downloadStates().isEmpty());
    EXPECT_TRUE(model.downloadWatches().isEmpty());
}

} // namespace
} // namespace quillfern
