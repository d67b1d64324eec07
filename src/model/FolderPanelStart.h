#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillfern {

// Where the folder picker opens and what it says there.
struct FolderPanelStart {
    // None: wherever the picker opens by itself.
    std::optional<QUrl> directory;
    QString message;
    // The picker opens at the folder the screenshot tool saves to.
    bool isMacOSScreenshotFolder = false;

    friend bool operator==(const FolderPanelStart&, const FolderPanelStart&) = default;
};

} // namespace quillfern
