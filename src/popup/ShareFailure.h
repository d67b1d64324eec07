#pragma once

#include "model/ScopedError.h"

#include <QList>
#include <QUrl>

namespace quillfern {

// What the person is told when Share… could not hand its screenshots to any application: the
// popup and the Inbox say the same.
ScopedError shareFailure(const QList<QUrl>& files);

} // namespace quillfern
