#include "platform/FileSystemError.h"

#include <cstring>

namespace quillfern {

QString FileSystemError::description() const
{
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    return path.isEmpty() ? reason : QStringLiteral("%1: %2").arg(path, reason);
}

} // namespace quillfern
