/*
 * Builds the drag and Share payload of the preview and hands it to Qt. representation picks one of
 * three forms from the crop and the wanted filename. makePayload returns the file itself, or reads
 * or crops the image and writes a copy named `filename` into its own subfolder of a process-wide
 * export folder. mimeData and drag then wrap that payload on the main thread. The export folder is
 * created lazily under a mutex, because makePayload may run on any thread, and is deleted with its
 * contents when the application quits.
 */
#include "imaging/PromptPreviewTransfer.h"

#include "imaging/ImageOperations.h"
#include "imaging/ScreenshotFileTransfer.h"
#include "imaging/ScreenshotPasteboardItem.h"
#include "platform/NoReplaceWrite.h"
#include "platform/RegularFile.h"
#include "records/FilenameRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QUuid>

namespace quillfern {

namespace {

// Guards exportDirectory, which exportFolder and removeExportFolder reach from any thread.
QMutex exportMutex;
// Null until first use or after removeExportFolder. Destroying a QTemporaryDir removes its folder
// and contents by default.
std::unique_ptr<QTemporaryDir> exportDirectory;

void removeExportFolderAtQuit()
{
    PromptPreviewTransfer::removeExportFolder();
}

// Writes the bytes as `filename` in a new subfolder of the export folder; none on any failure.
std::optional<QUrl> writeNamedCopy(const QByteArray& bytes, const QString& filename)
{
    const QString root = PromptPreviewTransfer::exportFolder();
    if (root.isEmpty())
        return std::nullopt;
    // Each copy gets a fresh uuid subfolder, so two copies with the same filename never collide,
    // and the file keeps exactly that name.
    const QString folder = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkdir(folder))
        return std::nullopt;
    try {
        // On failure the subfolder is removed with anything written into it.
        writeFileWithoutReplacing(folder, filename, bytes);
    } catch (...) {
        QDir(folder).removeRecursively();
        return std::nullopt;
    }
    return QUrl::fromLocalFile(QDir(folder).filePath(filename));
}

} // namespace

QString previewExportFileName(const std::optional<QString>& typedName, const QUrl& fileUrl, bool cropApplies)
{
    // A URL that is not local still yields a name from its path.
    const QFileInfo file(fileUrl.toLocalFile().isEmpty() ? fileUrl.path() : fileUrl.toLocalFile());
    // For example, with no typed name, "/x/shot.jpg" gives "shot.jpg", or "shot.png" when a crop
    // applies. completeBaseName keeps inner dots, so "a.tar.gz" gives the stem "a.tar".
    const QString extension = cropApplies ? QStringLiteral("png") : file.suffix();
    QString base;
    if (typedName) {
        // A typed name that sanitizes to none or to empty falls back to the file's stem.
        if (std::optional<QString> sanitized = sanitizedFilename(*typedName))
            base = *sanitized;
    }
    if (base.isEmpty())
        base = file.completeBaseName();
    if (extension.isEmpty())
        return base;
    return base + QLatin1Char('.') + extension;
}

PromptPreviewTransfer::Representation PromptPreviewTransfer::representation() const
{
    if (crop)
        return Representation::png;
    // For example, url "/x/shot.png" with filename "shot.png" is the file form, while "Login.png"
    // is the data form.
    const QString ownName = QFileInfo(url.toLocalFile()).fileName();
    return filename == ownName ? Representation::file : Representation::data;
}

std::optional<PromptPreviewTransfer::Payload> PromptPreviewTransfer::makePayload() const
{
    if (!url.isLocalFile())
        return std::nullopt;
    Payload payload;
    switch (representation()) {
    case Representation::file:
        // The file form writes no copy and leaves contentType and bytes empty.
        payload.fileUrl = url;
        return payload;
    case Representation::data: {
        std::optional<QByteArray> bytes = readRegularFile(url.toLocalFile());
        if (!bytes)
            return std::nullopt;
        payload.bytes = std::move(*bytes);
        payload.contentType = imageContentType(url);
        break;
    }
    case Representation::png:
        try {
            // Any exception from loading, cropping or encoding gives none.
            const QImage image = ImageOperations::loadImage(url);
            payload.bytes = ImageOperations::encode(ImageOperations::crop(image, *crop), QStringLiteral("image/png"));
        } catch (...) {
            return std::nullopt;
        }
        payload.contentType = QStringLiteral("image/png");
        break;
    }
    // Both the data and the png forms also offer a file under the wanted name.
    std::optional<QUrl> copy = writeNamedCopy(payload.bytes, filename);
    if (!copy)
        return std::nullopt;
    payload.fileUrl = *copy;
    return payload;
}

std::unique_ptr<QMimeData> PromptPreviewTransfer::mimeData(const Payload& payload)
{
    auto data = std::make_unique<QMimeData>();
    // The file form carries only its URL.
    if (!payload.contentType.isEmpty())
        data->setData(payload.contentType, payload.bytes);
    data->setUrls({payload.fileUrl});
    return data;
}

Qt::DropAction PromptPreviewTransfer::drag(const Payload& payload, QObject* source)
{
    // The QDrag is parented to `source`. exec runs the drag to completion, and copy is the default
    // action.
    auto* drag = new QDrag(source);
    drag->setMimeData(mimeData(payload).release());
    return drag->exec(ScreenshotFileTransfer::kDragActions, Qt::CopyAction);
}

QString PromptPreviewTransfer::exportFolder()
{
    QMutexLocker lock(&exportMutex);
    if (!exportDirectory) {
        // QTemporaryDir makes its folder 0700.
        exportDirectory = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillfern-export-XXXXXX"));
        if (!exportDirectory->isValid()) {
            // The failed object is dropped, so the next call tries again.
            exportDirectory.reset();
            return {};
        }
        // The quit routine is registered each time a folder is created, and only while an
        // application object exists.
        if (QCoreApplication::instance())
            qAddPostRoutine(removeExportFolderAtQuit);
    }
    return exportDirectory->path();
}

void PromptPreviewTransfer::removeExportFolder()
{
    QMutexLocker lock(&exportMutex);
    // Resetting destroys the QTemporaryDir, which deletes the folder. A later exportFolder call
    // makes a new one.
    exportDirectory.reset();
}

} // namespace quillfern
