#pragma once

#include "services/CapturePromptPresenting.h"
#include "records/ScreenshotItem.h"
#include "support/CallLog.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// Remembers what the model asked the popup to do.
class FakePromptPresenter final : public CapturePromptPresenting {
public:
    bool isUserEngaged() const override { return userEngaged; }
    void show(const ScreenshotItem& item, AppModel* model) override
    {
        CallLog::note(log, "presenter.show");
        shown.push_back(item.id);
        visibleID = item.id;
        lastModel = model;
        if (onShow)
            onShow(item);
    }
    void hide() override
    {
        CallLog::note(log, "presenter.hide");
        ++hides;
        visibleID.reset();
    }
    void focus() override { ++focuses; }

    // Runs inside show(), as a popup that calls back into the model would.
    std::function<void(const ScreenshotItem&)> onShow;
    bool userEngaged = false;
    std::vector<QUuid> shown;
    std::optional<QUuid> visibleID;
    AppModel* lastModel = nullptr;
    int hides = 0;
    int focuses = 0;
    CallLog* log = nullptr;
};

// Screens and a pointer position set by the test.
class FakePanelScreens final : public PanelScreenProviding {
public:
    std::vector<PanelScreen> screens() const override { return screenList; }
    std::optional<PanelScreen> mainScreen() const override { return main; }
    QPointF mouseLocation() const override { return mouse; }

    std::vector<PanelScreen> screenList;
    std::optional<PanelScreen> main;
    QPointF mouse;
};

} // namespace quillfern
