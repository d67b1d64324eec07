#pragma once

// A model started on a real screenshot folder that holds one pending screenshot, "Shot.png", whose
// record expires far ahead: the start of the tests of what the person does with one screenshot.

#include "model/AppModel.h"
#include "records/FileIdentity.h"
#include "support/ModelHarness.h"
#include "support/RecordBuilder.h"
#include "support/ScreenshotFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillfern::testing {

class OneScreenshotModel : public ::testing::Test {
protected:
    AppModel& started(const std::function<void(AppModelDependencies&)>& adjust = {})
    {
        shot = folder.write(QStringLiteral("Shot.png"), ScreenshotFolder::picture(80, 60));
        h.records.writeRecords({RecordBuilder().id(id).url(shot).fileIdentity(*FileIdentity::fromUrl(shot))
                                    .expiresAt(Date::fromUnixSeconds(1e10))});
        return folder.startModel(h, adjust);
    }
    const ScreenshotItem& item() { return h.model->items()[*h.model->indexOfItem(id)]; }

    ScreenshotFolder folder;
    ModelHarness h;
    const QUuid id = RecordBuilder::uuid(1);
    QUrl shot;
};

} // namespace quillfern::testing
