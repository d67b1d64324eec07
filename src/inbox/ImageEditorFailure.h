#pragma once

#include <QString>

#include <exception>

namespace quillfern {

// The sentence that stands for a failure in the crop editor's error texts ("%@"): an image or file
// operation's own description, a file-system failure's reason and path, otherwise a general one.
QString imageEditorFailureReason(const std::exception_ptr& failure);

// Why a copy failed when the clipboard did not take the image (another program may hold it).
QString clipboardRefusedReason();

} // namespace quillfern
