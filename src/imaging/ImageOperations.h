#pragma once

#include "imaging/ImageOperationsWindows.h"
#include "records/OperationError.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

// Image and file operations on screenshots: stateless free functions, safe on any thread.
// Images are decoded upright (the file's orientation applied); rectangles are in image pixels with
// the origin at the top-left corner and y growing downwards. Content types are MIME names.
//
// The window operations (detectWindows, scan, bestWindow) are declared in ImageOperationsWindows.h.
//
// Failures: quillfern::OperationError (thrown by value) for the cases of these operations;
// quillfern::FileSystemError (errno and path) for file-system failures, which pass through unchanged.
namespace quillfern::ImageOperations {

using OperationError = quillfern::OperationError;

// The smallest rectangle with whole-number edges that contains `rect`: origin rounded down, far
// edges rounded up. Works on the standardized rectangle; non-finite input stays non-finite.
QRectF roundedOutward(const QRectF& rect);

// The pixels a crop of an image of `imageSize` by `rect` takes: the rectangle rounded outwards.
// None when the rectangle is not finite, narrower or lower than one pixel, or (once rounded) not
// inside the image. The one rule of crop, for callers that need only the size or the validity.
std::optional<QRect> cropArea(QSize imageSize, const QRectF& rect);

// The part of `image` inside `rect` rounded outwards. Throws invalidCrop when cropArea gives none.
QImage crop(const QImage& image, const QRectF& rect);

// The image encoded as one image of `contentType` ("image/png", "image/jpeg", ...), at `quality`
// (0...100) for the lossy types; -1 is the writer's default. Throws encoding when no writer
// handles the type or the write fails.
QByteArray encode(const QImage& image, const QString& contentType, int quality = -1);

// The quality a replacement of the file is written at: for a JPEG the quality it was saved at
// where its tables tell (never below 90 and at most 100), otherwise 90; -1 (the default) for
// lossless types. Reads only the file's header.
int replacementQuality(const QString& path, const QString& contentType);

// The file decoded at full size, turned upright. Throws unreadable for anything that is not a
// complete, decodable image within the allocation limit.
QImage loadImage(const QUrl& fileUrl);

// 1, 2 or 3 when the file's stored resolution is within one dot per inch of 72, 144 or 216;
// otherwise, or without a stored resolution, none. Reads only the file's header.
std::optional<double> pixelScale(const QUrl& fileUrl);

// The pixel scale of a resolution in dots per inch (the arithmetic of pixelScale).
std::optional<double> pixelScaleForResolution(double dotsPerInch);

// The resolution a file's header stores, in dots per inch, or none (PNG pHYs in metres, JPEG JFIF
// density, else EXIF XResolution).
std::optional<double> storedResolution(const QString& path);

// Writes `data` as a new file beside `besideFile` named after `name` (sanitized; "Screenshot" when
// nothing is left), trying "name.png", "name (1).png" ... "name (999).png". Never replaces a file and
// never leaves a partial one. The file gets the permission bits of `permissionsOf` when that is a
// readable file (a crop of a private screenshot stays private), else 0666 less the umask. Returns
// the new file's URL; throws destinationExists when every name is taken, or the file-system error.
QUrl saveNewImage(const QByteArray& data, const QUrl& besideFile, const QString& name,
                  const std::optional<QUrl>& permissionsOf = std::nullopt);

// The name prefix of the hidden replacement files; a file of this name left in the watched folder
// is what an interrupted replacement left.
inline constexpr char kReplacementPrefix[] = ".quillfern-replacing-";

// Writes `data` to a new hidden ".quillfern-replacing-<UUID>.<ext>" file beside `fileToReplace`,
// each attempt with a new UUID from `newUuid` (random ones when not given), with the permissions
// and owner of `fileToReplace` when `keepsAttributes` (and it can be read). Returns its URL;
// throws destinationExists after 8 taken names, or the file-system error.
QUrl writeReplacementFile(const QByteArray& data, const QUrl& fileToReplace);
QUrl writeReplacementFile(const QByteArray& data, const QUrl& fileToReplace, const std::function<QUuid()>& newUuid,
                          bool keepsAttributes = false);

// Moves the file to the Trash; returns its URL there when known. Throws the file-system error
// (ENOENT when the file is gone).
std::optional<QUrl> trash(const QUrl& fileUrl);

// Moves or renames without ever replacing: the same standardized path does nothing; an existing
// destination (a dangling symbolic link included) throws destinationExists.
void move(const QUrl& source, const QUrl& destination);

// Deletes the file at once (not to the Trash).
void remove(const QUrl& fileUrl);

// The file's image type from its extension; "image/png" for no extension or a non-image type.
QString imageType(const QUrl& fileUrl);

// Whether the error says a file is gone: a file-system error with ENOENT, at any depth of a chain
// of nested exceptions.
bool isFileMissing(std::exception_ptr error);
// Whether the error says the file's disk is full (ENOSPC, or EDQUOT for a quota), likewise.
bool isDiskFull(std::exception_ptr error);

} // namespace quillfern::ImageOperations
