#pragma once

#include "platform/RegularFile.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace quillfern {

// libpng set up to read one regular file from its first byte, through a buffer of 64 KiB. libpng's
// errors, a short read among them, longjmp to the caller's setjmp(png_jmpbuf(png())); its warnings
// are silent. The signature has been read and checked once isReady() is true. The file must
// outlive the reader. libpng's own limits (a million pixels a side) bound its row buffers.
class PngFileReader {
public:
    explicit PngFileReader(const RegularFile& file);
    ~PngFileReader();
    PngFileReader(const PngFileReader&) = delete;
    PngFileReader& operator=(const PngFileReader&) = delete;

    // False when the file does not start with the PNG signature or libpng could not be set up.
    bool isReady() const { return info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    static void readCallback(png_structp png, png_bytep data, size_t length);

    const RegularFile& file_;
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0; // file offset of buffer_[0]
    std::int64_t bufferLength_ = 0;
    std::int64_t offset_ = 0;      // next byte libpng asks for
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

} // namespace quillfern
