#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <sys/types.h>

#include <functional>
#include <optional>

namespace quillfern {

enum class CaptureKind;

// The screen-capture marks other systems put on screenshot files, as Linux carries them: in the
// "user." extended-attribute namespace, each holding a serialized property list.
inline const QString kIsScreenCaptureAttribute = QStringLiteral("user.com.apple.metadata:kMDItemIsScreenCapture");
inline const QString kScreenCaptureTypeAttribute = QStringLiteral("user.com.apple.metadata:kMDItemScreenCaptureType");
inline const QString kScreenCaptureGlobalRectAttribute =
    QStringLiteral("user.com.apple.metadata:kMDItemScreenCaptureGlobalRect");

inline constexpr qsizetype kMaximumAttributeSize = 65536;
inline constexpr qsizetype kMaximumPngTextScan = 65536;

// getxattr(2)'s shape, so tests can stand in for file systems that refuse large values.
using ExtendedAttributeCall = std::function<ssize_t(const char* path, const char* name, void* value, size_t size)>;

// The attribute's bytes: its size must be 1 to 65,536 bytes and a second read must return exactly
// that many. Symbolic links are followed. None on any failure. Any thread.
std::optional<QByteArray> readExtendedAttribute(const std::optional<QString>& path, const QString& name);
std::optional<QByteArray> readExtendedAttribute(const std::optional<QString>& path, const QString& name,
                                                const ExtendedAttributeCall& call);

// Decoders of the attributes' property lists.
// A Boolean is the answer; a number is true when it is not zero; anything else is false.
bool decodeIsScreenCapture(const QByteArray& propertyList);
// "display", "window" or "selection", exactly as stored.
std::optional<CaptureKind> decodeScreenCaptureKind(const QByteArray& propertyList);
// Exactly four finite numbers x, y, width, height with a positive width and height.
std::optional<QRectF> decodeScreenCaptureGlobalRect(const QByteArray& propertyList);

// Whether a PNG's text chunks, walked from the signature to the first image data and within the
// first 64 KiB, name a Linux screenshot tool: "Software" = "gnome-screenshot", or a key that
// Spectacle writes (windowTitle, screen, logicalX, logicalY, subGeometryList).
bool hasScreenshotToolMark(const QString& path);
// The same on the file's first bytes (at most 64 KiB; a longer head is refused).
bool hasScreenshotToolMarkInHead(const QByteArray& head);

// The file is a screen capture: by its attribute when it has one (a false one says no), else by
// the PNG text chunks above. A URL that is not a file URL is not. Any thread.
bool isScreenCaptureFile(const QUrl& url);
// These read the attributes only.
std::optional<CaptureKind> screenCaptureKind(const QUrl& url);
// As stored: origin at the top-left of the first display, y growing downwards.
std::optional<QRectF> screenCaptureGlobalRect(const QUrl& url);

} // namespace quillfern
