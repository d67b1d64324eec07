#pragma once

#include "platform/RevealInFileManager.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace quillfern {

class Pasteboard;

// What the Inbox window reaches of the desktop besides the model: the clipboard, the file
// manager, and Share (one file with the desktop's handler for it, several in the file manager).
struct InboxServices {
    std::shared_ptr<Pasteboard> pasteboard;
    RevealFunction reveal;
    ShareFunction share;

    // The desktop's own: the file manager's ShowItems, the desktop's file handler.
    static InboxServices live(std::shared_ptr<Pasteboard> pasteboard);
};

} // namespace quillfern
