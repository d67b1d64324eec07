#pragma once

#include <QUrl>

namespace quillfern {

// Whether the file carries the screen-capture mark.
bool isScreenCaptureFile(const QUrl& url);

} // namespace quillfern
