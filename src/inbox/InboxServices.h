#pragma once

#include "platform/RevealInFileManager.h"

#include <QUrl>

#include <functional>

namespace quillfern {

class Pasteboard;

// What the Inbox window reaches of the desktop besides the model: the clipboard, the file
// manager, and the desktop's handler for a file (Share opens each file with it).
struct InboxServices {
    Pasteboard* pasteboard = nullptr;
    RevealFunction reveal;
    std::function<bool(const QUrl&)> openFile;

    // The desktop's own: the file manager's ShowItems, the desktop's file handler.
    static InboxServices live(Pasteboard& pasteboard);
};

} // namespace quillfern
