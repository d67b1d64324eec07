#pragma once

#include <QUrl>

#include <memory>

class QMimeData;
class QObject;

namespace quillfern {

// The drag payload of a screenshot row: the file itself, where it lies.
struct ScreenshotFileTransfer {
    QUrl url;

    // Copy only: a move would let a file manager take the screenshot away from its record.
    static constexpr Qt::DropActions kDragActions = Qt::CopyAction;

    // The file's uri-list.
    std::unique_ptr<QMimeData> mimeData() const;
    // Runs the drag from `source` (main thread); returns the action the target took.
    Qt::DropAction drag(QObject* source) const;

    friend bool operator==(const ScreenshotFileTransfer&, const ScreenshotFileTransfer&) = default;
};

} // namespace quillfern
