#include "platform/ImageFileChecks.h"

#include "platform/PngFileReader.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace quillfern {

namespace {

enum class Container { png, jpeg, other };

Container containerOf(const RegularFile& file)
{
    char head[8];
    const std::int64_t got = file.readAt(0, head, 8);
    if (got == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Container::png;
    if (got >= 2 && std::memcmp(head, "\xff\xd8", 2) == 0)
        return Container::jpeg;
    return Container::other;
}

// Reads a file front to back through a buffer; jumps ahead without reading what it skips.
class Cursor {
public:
    explicit Cursor(const RegularFile& file)
        : file_(file)
    {
    }

    std::int64_t position = 0;

    std::optional<unsigned char> byteAt(std::int64_t offset)
    {
        if (!fill(offset))
            return std::nullopt;
        return static_cast<unsigned char>(buffer_[offset - start_]);
    }

    // The offset of the next 0xFF at or after `offset`; none at the end of the file.
    std::optional<std::int64_t> nextFF(std::int64_t offset)
    {
        while (fill(offset)) {
            const char* from = buffer_ + (offset - start_);
            const auto* found = static_cast<const char*>(std::memchr(from, 0xFF, std::size_t(start_ + length_ - offset)));
            if (found)
                return offset + (found - from);
            offset = start_ + length_;
        }
        return std::nullopt;
    }

private:
    bool fill(std::int64_t offset)
    {
        if (offset >= start_ && offset < start_ + length_)
            return true;
        start_ = offset;
        length_ = file_.readAt(offset, buffer_, std::int64_t(sizeof buffer_));
        if (length_ <= 0) {
            length_ = 0;
            return false;
        }
        return true;
    }

    const RegularFile& file_;
    char buffer_[1 << 16];
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
};

std::optional<std::uint32_t> bigEndian(Cursor& cursor, std::int64_t offset, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = cursor.byteAt(offset + i);
        if (!byte)
            return std::nullopt;
        value = (value << 8) | *byte;
    }
    return value;
}

// Chunk by chunk from the signature: length, type, data, CRC. Each chunk must lie wholly inside
// the file; IEND ends the walk.
bool pngHasEnd(const RegularFile& file)
{
    Cursor cursor(file);
    std::int64_t at = 8;
    for (;;) {
        const auto length = bigEndian(cursor, at, 4);
        const auto type = bigEndian(cursor, at + 4, 4);
        if (!length || !type || *length > 0x7fffffffu)
            return false;
        const std::int64_t end = at + 12 + std::int64_t(*length);
        if (end > file.size())
            return false;
        if (*type == 0x49454e44u) // "IEND"
            return true;
        at = end;
    }
}

// Segment by segment from SOI; after each start of scan, through the entropy-coded data to the
// next marker (FF 00 is a data byte, FF D0 to FF D7 are restarts, FF FF is fill). The end of image
// counts only after at least one scan. Stray bytes between segments are stepped over, as decoders do.
bool jpegHasEnd(const RegularFile& file)
{
    Cursor cursor(file);
    std::int64_t at = 2;
    bool sawScan = false;
    for (;;) {
        auto marker = cursor.nextFF(at);
        if (!marker)
            return false;
        std::optional<unsigned char> code = cursor.byteAt(*marker + 1);
        while (code && *code == 0xFF) {
            ++*marker;
            code = cursor.byteAt(*marker + 1);
        }
        if (!code)
            return false;
        at = *marker + 2;
        if (*code == 0xD9)
            return sawScan;
        if (*code == 0x00 || *code == 0x01 || *code == 0xD8 || (*code >= 0xD0 && *code <= 0xD7))
            continue; // no length follows
        const auto length = bigEndian(cursor, at, 2);
        if (!length || *length < 2 || at + std::int64_t(*length) > file.size())
            return false;
        at += std::int64_t(*length);
        if (*code != 0xDA)
            continue;
        sawScan = true;
        for (;;) {
            const auto ff = cursor.nextFF(at);
            if (!ff)
                return false;
            const auto next = cursor.byteAt(*ff + 1);
            if (!next)
                return false;
            if (*next == 0x00 || (*next >= 0xD0 && *next <= 0xD7)) {
                at = *ff + 2;
            } else if (*next == 0xFF) {
                at = *ff + 1;
            } else {
                at = *ff;
                break;
            }
        }
    }
}

// Every row of a PNG through one scratch row; then the chunks up to IEND. Everything with a
// destructor lives in the caller, so a longjmp out of libpng leaves nothing half-destroyed.
bool streamPngRows(PngFileReader& reader, std::vector<png_byte>& row)
{
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    return true;
}

bool streamPng(const RegularFile& file)
{
    PngFileReader reader(file);
    if (!reader.isReady())
        return false;
    std::vector<png_byte> row;
    try {
        return streamPngRows(reader, row);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// libjpeg reading a regular file through pread. When the file ends before libjpeg has read its end
// marker, an end marker is supplied (libjpeg's own sources do the same) and `ranOut` says so.
struct JpegSource {
    jpeg_source_mgr manager{};
    const RegularFile* file = nullptr;
    std::int64_t offset = 0;
    bool ranOut = false;
    JOCTET buffer[1 << 16];

    static void init(j_decompress_ptr) {}
    static void term(j_decompress_ptr) {}

    static boolean fill(j_decompress_ptr info)
    {
        auto* self = reinterpret_cast<JpegSource*>(info->src);
        std::int64_t got = self->file->readAt(self->offset, reinterpret_cast<char*>(self->buffer), sizeof self->buffer);
        if (got <= 0) {
            self->ranOut = true;
            self->buffer[0] = 0xFF;
            self->buffer[1] = JPEG_EOI;
            got = 2;
        } else {
            self->offset += got;
        }
        self->manager.next_input_byte = self->buffer;
        self->manager.bytes_in_buffer = std::size_t(got);
        return TRUE;
    }

    static void skip(j_decompress_ptr info, long count)
    {
        auto* self = reinterpret_cast<JpegSource*>(info->src);
        if (count <= 0)
            return;
        std::size_t remaining = std::size_t(count);
        if (remaining <= self->manager.bytes_in_buffer) {
            self->manager.next_input_byte += remaining;
            self->manager.bytes_in_buffer -= remaining;
            return;
        }
        self->offset += std::int64_t(remaining - self->manager.bytes_in_buffer);
        self->manager.bytes_in_buffer = 0;
        fill(info);
    }
};

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump;

    static void exit(j_common_ptr info)
    {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    }
    // Warnings (corrupt data the decoder steps over) are not failures, as in Qt's reader.
    static void message(j_common_ptr, int) {}
    static void output(j_common_ptr) {}
};

bool streamJpegRows(jpeg_decompress_struct& info, JpegErrors& errors, JpegSource& source)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    info.src = &source.manager;
    // Only a progressive JPEG needs its whole image at once (as coefficients); libjpeg has no
    // backing store here, so arrays past this bound are an error rather than an allocation.
    info.mem->max_memory_to_use = long(kImageAllocationLimitBytes);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Every coefficient is still entropy-decoded; an eighth of the size saves the transform work.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    if (!jpeg_start_decompress(&info))
        return false;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    return !source.ranOut;
}

bool streamJpeg(const RegularFile& file)
{
    auto source = std::make_unique<JpegSource>();
    source->file = &file;
    source->manager.init_source = JpegSource::init;
    source->manager.fill_input_buffer = JpegSource::fill;
    source->manager.skip_input_data = JpegSource::skip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = JpegSource::term;
    JpegErrors errors;
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrors::exit;
    errors.manager.emit_message = JpegErrors::message;
    errors.manager.output_message = JpegErrors::output;
    const bool complete = streamJpegRows(info, errors, *source);
    jpeg_destroy_decompress(&info);
    return complete;
}

// The bytes one pixel takes in the format the reader announces; 4 when it announces none.
std::int64_t bytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    const int bits = QImage::toPixelFormat(format).bitsPerPixel();
    return bits >= 8 ? bits / 8 : 1;
}

} // namespace

void applyImageAllocationLimit()
{
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
}

std::int64_t decodedImageBytes(QSize size, QImage::Format format)
{
    return std::int64_t(size.width()) * std::int64_t(size.height()) * bytesPerPixel(format);
}

bool hasImageEndMarker(const RegularFile& file)
{
    if (!file.isOpen())
        return false;
    switch (containerOf(file)) {
    case Container::png:
        return pngHasEnd(file);
    case Container::jpeg:
        return jpegHasEnd(file);
    case Container::other:
        break;
    }
    return true;
}

bool decodesCompletely(const RegularFile& file)
{
    return checkDecode(file) == DecodeCheck::complete;
}

DecodeCheck checkDecode(const RegularFile& file)
{
    const auto verdict = [](bool complete) { return complete ? DecodeCheck::complete : DecodeCheck::incomplete; };
    if (!file.isOpen())
        return DecodeCheck::untested;
    if (!hasImageEndMarker(file))
        return DecodeCheck::incomplete;
    // The header through Qt's own reader, so that the allocation limit says no to exactly the
    // images that the rest of the program would refuse to decode.
    QFile device;
    // Duplicating an open descriptor fails only for want of descriptors or memory.
    if (!file.openDevice(device))
        return DecodeCheck::untested;
    QImageReader reader(&device);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty()
        || decodedImageBytes(size, reader.imageFormat()) > kImageAllocationLimitBytes)
        return DecodeCheck::incomplete;
    switch (containerOf(file)) {
    case Container::png:
        return verdict(streamPng(file));
    case Container::jpeg:
        return verdict(streamJpeg(file));
    case Container::other:
        break;
    }
    return verdict(!reader.read().isNull());
}

} // namespace quillfern
