/*
 * Builds the Inbox's services for the desktop: it keeps the given pasteboard, sends reveal to
 * revealInFileManager, and sends share to shareFiles along with its failure callback.
 */
#include "inbox/InboxServices.h"


namespace quillfern {

InboxServices InboxServices::live(std::shared_ptr<Pasteboard> pasteboard)
{
    InboxServices services;
    services.pasteboard = std::move(pasteboard);
    services.reveal = [](const QList<QUrl>& files) { revealInFileManager(files); };
    services.share = [](const QList<QUrl>& files, std::function<void()> onFailure) {
        shareFiles(files, std::move(onFailure));
    };
    return services;
}

} // namespace quillfern
