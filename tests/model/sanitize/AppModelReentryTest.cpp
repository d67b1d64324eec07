// The model going away in the middle of its own operations: inside the folder picker's nested
// loop, and inside the watcher's report while it is re-pointed. Nothing may touch the model
// afterwards.

#include "model/AppModel.h"

#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using testing::ModelHarness;
using testing::RecordBuilder;

TEST(AppModelReentry, TheModelGoesAwayWhileThePickerIsOpen)
{
    ModelHarness h;
    h.start();
    h.folderPicker->answer = h.file(QStringLiteral("Shots"));
    h.folderPicker->whileOpen = [&] { h.model.reset(); };
    h.model->chooseWatchFolder(std::nullopt, AppModel::ErrorScope::settings);
    EXPECT_FALSE(h.model);
    EXPECT_TRUE(h.watchFolderStore->saved.empty());
}

TEST(AppModelReentry, TheModelGoesAwayInTheWatchersReportWhileItIsRepointed)
{
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "following the folder" : "choosing a folder");
        ModelHarness h;
        h.watchFolderStore->folder = h.file(QStringLiteral("old"));
        h.records.writeRecords({RecordBuilder().id(RecordBuilder::uuid(1)).url(h.file(QStringLiteral("old/a.png")))});
        AppModel& model = h.start();
        const QByteArray bytes = h.records.contents();
        h.monitor->onSetDirectory = [&](const std::optional<QUrl>&) { h.model.reset(); };
        if (retry) {
            h.watchFolderStore->folder = h.file(QStringLiteral("new"));
            model.retryWatchFolder();
        } else {
            model.useWatchFolder(h.file(QStringLiteral("new")), AppModel::ErrorScope::settings);
        }
        EXPECT_FALSE(h.model);
        EXPECT_EQ(h.records.contents(), bytes) << "nothing is saved after the model went";
    }
}

} // namespace
} // namespace quillfern
