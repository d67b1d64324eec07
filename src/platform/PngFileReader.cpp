/*
 * Feeds a PNG file to libpng through a buffer. The constructor checks the 8-byte signature,
 * creates libpng's read and info structs, and points libpng at readCallback, which serves bytes
 * from offset_ on. info_ is set only after every step succeeds, so isReady() means full setup.
 */
#include "platform/PngFileReader.h"

#include <algorithm>
#include <cstring>

namespace quillfern {

namespace {

constexpr std::int64_t kBufferSize = 1 << 16;

void quietWarning(png_structp, png_const_charp) {}

void failingError(png_structp png, png_const_charp)
{
    // Never returns: libpng errors must leave by longjmp to the caller's setjmp.
    png_longjmp(png, 1);
}

} // namespace

PngFileReader::PngFileReader(const RegularFile& file)
    : file_(file)
{
    png_byte signature[8];
    if (file_.readAt(0, reinterpret_cast<char*>(signature), 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        return;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failingError, quietWarning);
    if (!png_)
        return;
    png_infop info = png_create_info_struct(png_);
    if (!info)
        return;
    buffer_.resize(std::size_t(kBufferSize));
    // The signature is already read, so libpng skips it and reading resumes at byte 8.
    offset_ = 8;
    png_set_read_fn(png_, this, readCallback);
    png_set_sig_bytes(png_, 8);
    info_ = info;
}

PngFileReader::~PngFileReader()
{
    if (png_)
        png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
}

void PngFileReader::readCallback(png_structp png, png_bytep data, size_t length)
{
    auto* self = static_cast<PngFileReader*>(png_get_io_ptr(png));
    auto* out = reinterpret_cast<char*>(data);
    std::int64_t wanted = std::int64_t(length);
    while (wanted > 0) {
        const std::int64_t at = self->offset_ - self->bufferStart_;
        // Refills from offset_ when it lies outside the buffer: offset_ 70000 with bufferStart_ 0
        // and bufferLength_ 65536 gives at 70000, so the buffer reloads from 70000.
        if (at < 0 || at >= self->bufferLength_) {
            self->bufferStart_ = self->offset_;
            self->bufferLength_ = self->file_.readAt(self->offset_, self->buffer_.data(), kBufferSize);
            if (self->bufferLength_ <= 0) {
                self->bufferLength_ = 0;
                // Longjmps out, so the loop never spins on an empty read.
                png_error(png, "unexpected end of file");
            }
            continue;
        }
        const std::int64_t take = std::min(wanted, self->bufferLength_ - at);
        std::memcpy(out, self->buffer_.data() + at, std::size_t(take));
        out += take;
        wanted -= take;
        self->offset_ += take;
    }
}

} // namespace quillfern
