#pragma once

#include <QString>

namespace quillfern {

// What a copy put or tried to put on the clipboard.
enum class ClipboardContent { image, text };

// Why nothing was copied when the clipboard did not take the write (another program may hold it):
// one full sentence, the same in every window that copies.
QString clipboardRefusal(ClipboardContent content);

} // namespace quillfern
