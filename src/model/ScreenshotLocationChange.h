#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// A change of the screenshot tool's save location that the program made, kept so it can be undone.
struct ScreenshotLocationChange {
    // The watched folder the screenshot tool was pointed at.
    QUrl folder;
    // The setting exactly as it was stored before; none when it was absent or not text.
    std::optional<QString> previousRawValue;

    friend bool operator==(const ScreenshotLocationChange&, const ScreenshotLocationChange&) = default;
};

} // namespace quillfern
