#pragma once

#include <QString>

namespace quillfern::testing {

// Why nothing was copied when the clipboard refused, as every window that copies says it.
inline const QString kImageRefused =
    QString::fromUtf8("The clipboard didn’t accept the image. Another app may be holding it; try again.");
inline const QString kTextRefused =
    QString::fromUtf8("The clipboard didn’t accept the text. Another app may be holding it; try again.");

} // namespace quillfern::testing
