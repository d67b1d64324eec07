#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QMimeData;
class QObject;

namespace quillfern {

// The file name the popup's preview offers: the typed name (sanitized) or the file's own stem,
// with ".png" when a window crop applies and the file's own extension otherwise (none when it
// has none).
QString previewExportFileName(const std::optional<QString>& typedName, const QUrl& fileUrl, bool cropApplies);

// The drag and Share payload of the popup's preview. Exactly one form applies:
// - file: no crop and `filename` is the file's own name: the file itself, where it lies;
// - data: no crop and another name: the file's bytes under its image type, and a copy named
//   `filename`;
// - png: a crop: the window cut out of the full image as PNG, and a copy named `filename`.
// Copies are written into a private folder of their own (0700) that is removed when the program
// quits, because X11 drags carry no suggested file name.
struct PromptPreviewTransfer {
    QUrl url;
    std::optional<QRectF> crop;
    QString filename;

    enum class Representation { file, data, png };
    Representation representation() const;

    // What a drop or Share hands over, made off the main thread before the drag starts (Qt reads
    // the drag's data on the main thread at the drop).
    struct Payload {
        QUrl fileUrl;        // the file to offer: the original (file) or the named copy
        QString contentType; // the bytes' type; empty for the file form
        QByteArray bytes;    // empty for the file form
    };

    // Builds the payload; none when the file cannot be read, decoded, cut or encoded, or the copy
    // cannot be written. Any thread; blocks while it works.
    std::optional<Payload> makePayload() const;

    // The drag data of a payload (main thread): the bytes under their type first, then the uri-list.
    static std::unique_ptr<QMimeData> mimeData(const Payload& payload);
    // Runs a copy-only drag of the payload from `source` (main thread).
    static Qt::DropAction drag(const Payload& payload, QObject* source);

    // The private folder holding the named copies, made on first use; and its removal, which runs
    // when the program quits.
    static QString exportFolder();
    static void removeExportFolder();

    friend bool operator==(const PromptPreviewTransfer&, const PromptPreviewTransfer&) = default;
};

} // namespace quillfern
