#include "inbox/NoMatchesView.h"

#include "platform/Localization.h"

namespace quillfern {

std::optional<ContentUnavailableView::Content> NoMatchesView::content(const InboxFilter& filter, bool isVisibleEmpty,
                                                                      bool hasScreenshots)
{
    if (!isVisibleEmpty || !hasScreenshots)
        return std::nullopt;
    const QString query = filter.query();
    if (!query.isEmpty())
        return ContentUnavailableView::Content{
            QStringLiteral("magnifyingglass"),
            //: Title over the Inbox list when a search finds nothing. %@ is the search text.
            localized(QT_TRANSLATE_NOOP("Quillfern", "No Results for “%@”"), {query}),
            //: Shown under “No Results for …” when a search in the Inbox finds nothing.
            localized(QT_TRANSLATE_NOOP("Quillfern", "Check the spelling or try a new search."))};
    return ContentUnavailableView::Content{
        QStringLiteral("line.3.horizontal.decrease.circle"),
        //: Title over the Inbox list when the status filter leaves no screenshot.
        localized(QT_TRANSLATE_NOOP("Quillfern", "No Screenshots")),
        //: Shown under “No Screenshots” when the status filter leaves no screenshot in the Inbox list.
        localized(QT_TRANSLATE_NOOP("Quillfern", "No screenshot has the status you’re filtering by."))};
}

} // namespace quillfern
