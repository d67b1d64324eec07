#pragma once

#include "inbox/ImageEditorState.h"

#include <QString>

#include <exception>

namespace quillfern {

// The sentence that stands for a failure in the crop editor's error texts ("%@"): the model's
// sentence for it (localizedDescription), or the one for a lack of memory.
QString imageEditorFailureReason(const std::exception_ptr& failure);

// What a failed replacement left: the original in the Trash, the file untouched because it had
// changed since it was read, or nothing changed.
ImageEditorState::ReplaceFailure replaceFailureOf(const std::exception_ptr& failure);

} // namespace quillfern
