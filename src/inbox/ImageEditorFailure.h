#pragma once

#include <QString>

#include <exception>

namespace quillfern {

// The sentence that stands for a failure in the crop editor's error texts ("%@"): the model's
// sentence for it (localizedDescription), or the one for a lack of memory.
QString imageEditorFailureReason(const std::exception_ptr& failure);

// A replacement failed after its original went to the Trash and stayed there.
bool leftOriginalInTrash(const std::exception_ptr& failure);

// Why a copy failed when the clipboard did not take the image (another program may hold it).
QString clipboardRefusedReason();

} // namespace quillfern
