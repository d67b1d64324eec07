#pragma once

#include <QUrl>

namespace quillfern {

// The system's answer to one cloud download request.
struct DownloadRequest {
    // The system accepted the request.
    bool accepted = false;
    // The URL the request was made for, which the watch then looks at.
    QUrl url;
};

} // namespace quillfern
