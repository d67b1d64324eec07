/*
 * Puts the screenshot's file URL on a QMimeData and runs a copy-only drag that carries it.
 */
#include "imaging/ScreenshotFileTransfer.h"

#include <QDrag>
#include <QMimeData>

namespace quillfern {

std::unique_ptr<QMimeData> ScreenshotFileTransfer::mimeData() const
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({url});
    return data;
}

Qt::DropAction ScreenshotFileTransfer::drag(QObject* source) const
{
    auto* drag = new QDrag(source);
    // The drag takes ownership of the payload, hence the release.
    drag->setMimeData(mimeData().release());
    return drag->exec(kDragActions, Qt::CopyAction);
}

} // namespace quillfern
