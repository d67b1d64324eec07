#include "inbox/InboxServices.h"

#include <QDesktopServices>

namespace quillfern {

InboxServices InboxServices::live(Pasteboard& pasteboard)
{
    InboxServices services;
    services.pasteboard = &pasteboard;
    services.reveal = [](const QList<QUrl>& files) { revealInFileManager(files); };
    services.openFile = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
    return services;
}

} // namespace quillfern
