#pragma once

#include "inbox/ContentUnavailableView.h"
#include "inbox/InboxFilter.h"

#include <optional>

namespace quillfern {

// Covers the Inbox list when a search or a status filter leaves nothing of a non-empty Inbox: the
// usual empty search result for a search text, else a note that no screenshot has the chosen
// status. An empty Inbox shows nothing here.
struct NoMatchesView {
    static std::optional<ContentUnavailableView::Content> content(const InboxFilter& filter, bool isVisibleEmpty,
                                                                  bool hasScreenshots);
};

} // namespace quillfern
