#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Where the desktop's screenshot tool saves its files. Main thread; every call reads afresh.
class ScreenshotLocationProviding {
public:
    virtual ~ScreenshotLocationProviding() = default;

    // The folder screenshots are saved to; none when it is not known: the home folder is unknown,
    // the desktop's tool is not one read here, or the folder it would use does not exist.
    virtual std::optional<QUrl> currentFolder() = 0;
    // The stored setting exactly as stored, so that a change can be undone.
    virtual std::optional<QString> rawLocation() = 0;
    virtual bool canChangeLocation() const = 0;
    // The tool has a setting of its own for the folder, where the person could change it.
    virtual bool hasLocationSetting() const { return true; }
    // Stores `path` as the new location, or removes the setting when none; false when that failed
    // (the earlier value is then put back).
    virtual bool setLocation(const std::optional<QString>& path) = 0;
};

// Whether two URLs name the same folder: standardized, symbolic links resolved, compared exactly
// (file systems here tell letter case apart).
bool isSameFolder(const QUrl& first, const QUrl& second);

} // namespace quillfern
