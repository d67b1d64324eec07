/*
 * Decides whether a file is a screen capture and reads its capture kind and rectangle. The marks
 * come from user.* extended attributes that each hold a property list, read with a size check and
 * decoded through PropertyListReader. When a file has no capture attribute, isScreenCaptureFile
 * falls back to walking the text chunks of a PNG in its first 64 KiB for a screenshot tool's key
 * or Software name. Kind and rectangle come from attributes only.
 */
#include "watcher/ScreenCaptureAttributes.h"

#include "platform/PropertyListReader.h"
#include "platform/RegularFile.h"
#include "records/CaptureKind.h"

#include <QFile>

#include <sys/xattr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillfern {

namespace {

// A URL that is not a file URL gives none without touching the disk.
std::optional<QByteArray> attributeOfFile(const QUrl& url, const QString& name)
{
    if (!url.isLocalFile())
        return std::nullopt;
    return readExtendedAttribute(url.toLocalFile(), name);
}

std::optional<PropertyListValue> decode(const QByteArray& propertyList)
{
    return PropertyListReader::read(propertyList);
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Reads four bytes as a big-endian unsigned value, which is how PNG chunk lengths are stored; the
// caller's loop condition guarantees the four bytes are there.
std::uint32_t bigEndian32(const char* data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8)
        | std::uint32_t(bytes[3]);
}

bool isSpectacleKey(const QByteArray& keyword)
{
    static const QByteArray keys[] = {"windowTitle", "screen", "logicalX", "logicalY", "subGeometryList"};
    for (const QByteArray& key : keys) {
        if (keyword == key)
            return true;
    }
    return false;
}

// Whether one text chunk carries a tool's mark. tEXt is keyword NUL text; iTXt is keyword NUL
// compression-flag method language NUL translated-keyword NUL text; zTXt is keyword NUL method data.
bool textChunkMarks(const QByteArray& type, const QByteArray& data)
{
    const qsizetype keywordEnd = data.indexOf('\0');
    // indexOf returns -1 when there is no NUL and 0 for an empty keyword; in both cases the chunk
    // cannot carry a mark.
    if (keywordEnd <= 0)
        return false;
    const QByteArray keyword = data.left(keywordEnd);
    if (isSpectacleKey(keyword))
        return true;
    if (keyword != "Software")
        return false;
    QByteArray text;
    if (type == "tEXt") {
        text = data.mid(keywordEnd + 1);
    } else if (type == "iTXt") {
        qsizetype at = keywordEnd + 1;
        // After the keyword, iTXt has a compression flag byte and a method byte; the flag must be
        // zero. Then come the language tag and the translated keyword, each ending in NUL. For
        // keyword "Software", keywordEnd is 8, the flag is at 9, the method at 10, and the
        // language starts at 11.
        if (at + 2 > data.size() || data[at] != '\0')
            return false; // compressed: not our mark
        at += 2;
        for (int field = 0; field < 2; ++field) {
            const qsizetype end = data.indexOf('\0', at);
            if (end < 0)
                return false;
            at = end + 1;
        }
        text = data.mid(at);
    } else {
        return false;
    }
    // The comparison is exact: a trailing NUL or a version suffix does not match.
    return text == "gnome-screenshot";
}

} // namespace

std::optional<QByteArray> readExtendedAttribute(const std::optional<QString>& path, const QString& name)
{
    return readExtendedAttribute(path, name, [](const char* file, const char* attribute, void* value, size_t size) {
        return ::getxattr(file, attribute, value, size);
    });
}

std::optional<QByteArray> readExtendedAttribute(const std::optional<QString>& path, const QString& name,
                                                const ExtendedAttributeCall& call)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const QByteArray file = QFile::encodeName(*path);
    const QByteArray attribute = name.toUtf8();
    // The first call, with a null buffer, asks for the size. A result below 1 covers both an error
    // (-1) and an empty value; anything over 65,536 is refused.
    const ssize_t size = call(file.constData(), attribute.constData(), nullptr, 0);
    if (size < 1 || size > kMaximumAttributeSize)
        return std::nullopt;
    QByteArray value(static_cast<qsizetype>(size), Qt::Uninitialized);
    const ssize_t read = call(file.constData(), attribute.constData(), value.data(), static_cast<size_t>(size));
    // A value whose size changed between the two calls gives none instead of a partial value.
    if (read != size)
        return std::nullopt;
    return value;
}

bool decodeIsScreenCapture(const QByteArray& propertyList)
{
    const auto value = decode(propertyList);
    if (!value)
        return false;
    // A Boolean is taken as it is, a number 1 gives true and 0.0 gives false, and a string gives
    // false.
    if (const bool* flag = std::get_if<bool>(&value->value))
        return *flag;
    if (const auto number = value->number())
        return *number != 0.0;
    return false;
}

std::optional<CaptureKind> decodeScreenCaptureKind(const QByteArray& propertyList)
{
    const auto value = decode(propertyList);
    if (!value)
        return std::nullopt;
    const QString* text = std::get_if<QString>(&value->value);
    if (!text)
        return std::nullopt;
    // Matching is case-sensitive: "Window" gives none.
    if (*text == u"display")
        return CaptureKind::display;
    if (*text == u"window")
        return CaptureKind::window;
    if (*text == u"selection")
        return CaptureKind::selection;
    return std::nullopt;
}

std::optional<QRectF> decodeScreenCaptureGlobalRect(const QByteArray& propertyList)
{
    const auto value = decode(propertyList);
    if (!value)
        return std::nullopt;
    const auto* array = std::get_if<PropertyListValue::Array>(&value->value);
    if (!array || array->size() != 4)
        return std::nullopt;
    double numbers[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = (*array)[i].number();
        // A NaN or infinite edge would reach screen arithmetic that converts it to integers.
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        numbers[i] = *number;
    }
    // A width or height that is zero or negative is refused; for example [10, 20, 0, 5] gives
    // none.
    if (!(numbers[2] > 0.0) || !(numbers[3] > 0.0))
        return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool hasScreenshotToolMark(const QString& path)
{
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen())
        return false;
    // At most min(file size, 64 KiB) bytes are read. A short read truncates head, and a negative
    // read counts as no mark.
    QByteArray head(qsizetype(std::min<std::int64_t>(file.size(), kMaximumPngTextScan)), Qt::Uninitialized);
    const std::int64_t got = file.readAt(0, head.data(), head.size());
    if (got < 0)
        return false;
    head.truncate(qsizetype(got));
    return hasScreenshotToolMarkInHead(head);
}

bool hasScreenshotToolMarkInHead(const QByteArray& head)
{
    // A head larger than the scan limit is refused, which keeps both entry points to the same
    // window.
    if (head.size() > kMaximumPngTextScan || !head.startsWith(kPngSignature))
        return false;
    qsizetype at = kPngSignature.size();
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the next chunk
    // starts 12 + length bytes later: at 8 with length 25, the next is at 45.
    while (at + 8 <= head.size()) {
        const std::uint32_t length = bigEndian32(head.constData() + at);
        const QByteArray type = head.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            return false;
        // The chunk, with its CRC, must lie inside what was read.
        if (length > static_cast<std::uint32_t>(head.size()) || at + 12 + qsizetype(length) > head.size())
            return false;
        if (type == "tEXt" || type == "iTXt" || type == "zTXt") {
            if (textChunkMarks(type, head.mid(at + 8, qsizetype(length))))
                return true;
        }
        at += 12 + qsizetype(length);
    }
    // The chunks ran past the bytes that were read before reaching image data, so there is no
    // mark.
    return false;
}

bool isScreenCaptureFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    // An attribute that is there decides, also when it says false; a tool's mark in the PNG stands
    // in only where there is none.
    if (const auto attribute = attributeOfFile(url, kIsScreenCaptureAttribute))
        return decodeIsScreenCapture(*attribute);
    // This is reached only when the attribute is absent or unreadable; a present attribute that
    // decodes to false has already answered.
    return hasScreenshotToolMark(url.toLocalFile());
}

std::optional<CaptureKind> screenCaptureKind(const QUrl& url)
{
    // There is no PNG fallback here: without the attribute the kind is unknown.
    const auto attribute = attributeOfFile(url, kScreenCaptureTypeAttribute);
    if (!attribute)
        return std::nullopt;
    return decodeScreenCaptureKind(*attribute);
}

std::optional<QRectF> screenCaptureGlobalRect(const QUrl& url)
{
    const auto attribute = attributeOfFile(url, kScreenCaptureGlobalRectAttribute);
    if (!attribute)
        return std::nullopt;
    return decodeScreenCaptureGlobalRect(*attribute);
}

} // namespace quillfern
