// What the Inbox's content pane shows while the folder chosen in an earlier run is still being
// looked up at launch, and once the answer is in.

#include "inbox/ContentUnavailableView.h"
#include "inbox/ContentView.h"
#include "inbox/InboxBanners.h"
#include "inbox/InboxDetail.h"
#include "support/Artifacts.h"
#include "support/DeferredRunner.h"
#include "support/InboxWindowFixture.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfern {
namespace {

using testing::InboxWindowFixture;
using testing::RecordBuilder;
using Content = InboxDetail::Content;

struct LaunchCase {
    const char* name;
    bool folderChosen;
    bool hasRecords;
    // The records are read on a worker and the window opens before the start is asked for, as
    // the program's own launch does; otherwise the model is started on records already read.
    bool loadsInBackground;
    Content whileLooking;
    Content answered;
};

class InboxLaunchPaneTest : public ::testing::TestWithParam<LaunchCase> {
protected:
    // The window and the model go before the looks they may still wait on.
    ~InboxLaunchPaneTest() override
    {
        fixture.window.reset();
        h.model.reset();
    }

    InboxWindowFixture fixture;
    testing::ModelHarness& h = fixture.harness;
    // The looks at the stored folder wait here until the test lets them answer.
    DeferredRunner looks{h.loop};
};

TEST_P(InboxLaunchPaneTest, TheSetupPaneShowsOnlyOnceTheStoreAnsweredThatNoFolderIsChosen)
{
    const LaunchCase& c = GetParam();
    const QUrl folder = h.file(QStringLiteral("Shots"));
    if (c.folderChosen) {
        h.watchFolderStore->folder = folder;
        h.watchFolderStore->recorded = folder;
    }
    if (c.hasRecords)
        h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1)).url(h.file(QStringLiteral("Shots/a.png")))});
    h.folderLooks = &looks;
    if (c.loadsInBackground)
        h.model = std::make_unique<AppModel>(h.dependencies(), h.runtime(), nullptr, AppModel::RecordLoading::inBackground);
    else
        h.make().start();

    ContentView& window = fixture.open(QSize(900, 600));
    if (c.loadsInBackground) {
        EXPECT_EQ(window.detail()->content(), c.whileLooking) << "before the start";
        h.model->start();
        fixture.settle();
    }
    ASSERT_EQ(looks.pendingCount(), 1) << "the stored folder's look is held back";
    EXPECT_EQ(window.detail()->content(), c.whileLooking);
    testing::saveArtifact(window.grab().toImage(), QStringLiteral("inbox"),
                          QStringLiteral("launch-%1-looking").arg(QLatin1String(c.name)));
    if (c.hasRecords) {
        // A record selected meanwhile shows no notice that a folder must be chosen.
        fixture.model().setSelectedItemIDs({RecordBuilder::uuid(1)});
        fixture.settle();
        ASSERT_EQ(window.detail()->content(), Content::detail);
        EXPECT_TRUE(window.detail()->banners()->shown().empty());
        fixture.model().setSelectedItemIDs({});
        fixture.settle();
    }

    looks.runAll();
    fixture.settle();

    EXPECT_EQ(window.detail()->content(), c.answered);
    EXPECT_EQ(fixture.model().watchFolderURL().has_value(), c.folderChosen);
    testing::saveArtifact(window.grab().toImage(), QStringLiteral("inbox"),
                          QStringLiteral("launch-%1-answered").arg(QLatin1String(c.name)));
}

INSTANTIATE_TEST_SUITE_P(
    Launches, InboxLaunchPaneTest,
    ::testing::Values(
        LaunchCase{"folder-no-records", true, false, false, Content::noScreenshots, Content::noScreenshots},
        LaunchCase{"folder-records", true, true, false, Content::noSelection, Content::noSelection},
        LaunchCase{"folder-loading", true, true, true, Content::noSelection, Content::noSelection},
        LaunchCase{"no-folder", false, false, false, Content::noScreenshots, Content::folderSetup},
        LaunchCase{"no-folder-loading", false, true, true, Content::noSelection, Content::folderSetup}),
    [](const ::testing::TestParamInfo<LaunchCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace quillfern
