/*
 * Turns an errno value into the system's text, prefixed by the path when one is set.
 */
#include "platform/FileSystemError.h"

#include <cstring>

namespace quillfern {

QString FileSystemError::reason() const
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString FileSystemError::description() const
{
    return path.isEmpty() ? reason() : QStringLiteral("%1: %2").arg(path, reason());
}

} // namespace quillfern
