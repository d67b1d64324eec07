#pragma once

namespace quillfern {

// A cloud download the person asked for, as the Inbox detail shows it; no state: none followed.
enum class DownloadState {
    requesting,  // asked for; the system has not answered yet
    downloading, // accepted; the file is still a placeholder
    stalled,     // still a placeholder after the stall time-out
    refused,     // the system did not accept the request
};

} // namespace quillfern
