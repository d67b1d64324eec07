#pragma once

#include "services/ScreenshotLocationProviding.h"
#include "support/CallLog.h"

#include <optional>
#include <vector>

namespace quillfern {

// A screenshot location the test sets; setLocation stores the path (or removes it) unless
// `failsToSet` is on, or reports success and changes nothing while `ignoresWrites` is on (a tool
// that reads its setting from elsewhere).
class FakeScreenshotLocation final : public ScreenshotLocationProviding {
public:
    std::optional<QUrl> currentFolder() override
    {
        CallLog::note(log, "screenshotLocation.currentFolder");
        if (raw && raw->startsWith(QLatin1Char('/')))
            return QUrl::fromLocalFile(*raw);
        return folder;
    }
    std::optional<QString> rawLocation() override { return raw; }
    bool canChangeLocation() const override { return canChange; }
    bool hasLocationSetting() const override { return hasSetting; }
    bool setLocation(const std::optional<QString>& path) override
    {
        writes.push_back(path);
        if (!canChange || failsToSet)
            return false;
        if (ignoresWrites)
            return true;
        raw = path;
        return true;
    }

    // Where screenshots go while `raw` holds no absolute path.
    std::optional<QUrl> folder;
    std::optional<QString> raw;
    bool canChange = true;
    bool hasSetting = true;
    bool failsToSet = false;
    bool ignoresWrites = false;
    std::vector<std::optional<QString>> writes;
    CallLog* log = nullptr;
};

} // namespace quillfern
