#pragma once

#include <QString>

#include <exception>

namespace quillfern {

// A thrown error as a full sentence for a message: an OperationError's own text, a file-system
// error's reason, or a general sentence for anything else.
QString localizedDescription(const std::exception_ptr& error);

} // namespace quillfern
