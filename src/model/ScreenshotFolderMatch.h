#pragma once

#include <QUrl>

#include <optional>

namespace quillfern {

// How the watched folder relates to the folder the screenshot tool saves to.
struct ScreenshotFolderMatch {
    enum class Kind {
        // Both are known and are two folders; `url` is where screenshots are saved.
        differs,
        // No watched folder, or the screenshot tool's folder is not known.
        unknown,
        // Screenshots are saved into the watched folder.
        matches,
    };

    Kind kind = Kind::unknown;
    // Only for `differs`.
    std::optional<QUrl> url;

    static ScreenshotFolderMatch differs(QUrl savedTo) { return {Kind::differs, std::move(savedTo)}; }
    static ScreenshotFolderMatch unknown() { return {Kind::unknown, std::nullopt}; }
    static ScreenshotFolderMatch matches() { return {Kind::matches, std::nullopt}; }

    friend bool operator==(const ScreenshotFolderMatch&, const ScreenshotFolderMatch&) = default;
};

} // namespace quillfern
