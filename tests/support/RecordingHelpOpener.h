#pragma once

#include "platform/QuillfernHelp.h"

#include <QDesktopServices>
#include <QUrl>

#include <vector>

namespace quillfern {

// Takes the desktop's place in QuillfernHelp's opener while it exists, recording each URL it is
// handed. Afterwards the desktop's opener stands in again, as when the test program started, so
// that the tests that follow in the same process (those that take QDesktopServices' handlers, as
// RecordingUrlHandler does) see what the program sees.
class RecordingHelpOpener {
public:
    RecordingHelpOpener()
    {
        QuillfernHelp::setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~RecordingHelpOpener()
    {
        QuillfernHelp::setUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    }
    RecordingHelpOpener(const RecordingHelpOpener&) = delete;
    RecordingHelpOpener& operator=(const RecordingHelpOpener&) = delete;

    std::vector<QUrl> opened;
};

} // namespace quillfern
