#include "imaging/PngThumbnailDecoder.h"

#include "platform/PngFileReader.h"

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

namespace quillfern {

namespace {

// Everything the decode touches after setjmp lives here, so a longjmp out of libpng leaves no
// object with a destructor half-run on the stack.
struct Decode {
    std::vector<png_byte> row;
    std::vector<quint64> sums;
    std::vector<quint64> columnCount;  // source columns of each output column
    QImage out;
};

// Adds one source row to the output columns' totals (R, G, B, A). Each output column takes a
// contiguous run of source pixels, summed in registers first.
template <bool weighted, int channels>
void sumRuns(const png_byte* pixel, quint64* sum, const quint64* runs, int outWidth)
{
    for (int x = 0; x < outWidth; ++x, sum += 4) {
        const quint64 run = runs[x];
        if constexpr (weighted) {
            // Colours weighted by their alpha, so transparent pixels add no colour.
            quint64 r = 0, g = 0, b = 0, a = 0;
            for (quint64 k = 0; k < run; ++k, pixel += channels) {
                const quint32 alpha = pixel[3];
                r += pixel[0] * alpha;
                g += pixel[1] * alpha;
                b += pixel[2] * alpha;
                a += alpha;
            }
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
            sum[3] += a;
        } else {
            quint32 r = 0, g = 0, b = 0; // at most 255 times the row width each
            for (quint64 k = 0; k < run; ++k, pixel += channels) {
                r += pixel[0];
                g += pixel[1];
                b += pixel[2];
            }
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
        }
    }
}

bool run(png_structp png, png_infop info, QSize target, const std::stop_token& stop, Decode& d)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false;
    if (width == 0 || height == 0 || png_uint_32(target.width()) > width || png_uint_32(target.height()) > height)
        return false;

    // 8-bit RGB and RGBA rows (what screenshot tools write) are read as they are stored; every
    // other kind is expanded to 8-bit RGBA by libpng.
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const bool native = bitDepth == 8 && (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        && !png_get_valid(png, info, PNG_INFO_tRNS);
    int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    if (!native) {
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            hasAlpha = true;
        }
        if (bitDepth == 16)
            png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (!hasAlpha)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        channels = 4;
    }
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * size_t(channels))
        return false;

    const int outWidth = target.width();
    const int outHeight = target.height();
    d.row.resize(size_t(width) * size_t(channels));
    d.sums.assign(size_t(outWidth) * 4, 0);
    d.columnCount.assign(size_t(outWidth), 0);
    for (png_uint_32 x = 0; x < width; ++x)
        ++d.columnCount[size_t(quint64(x) * quint64(outWidth) / width)];
    d.out = QImage(outWidth, outHeight, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (d.out.isNull())
        return false;

    png_uint_32 sourceRow = 0;
    for (int y = 0; y < outHeight; ++y) {
        if (stop.stop_requested())
            return false;
        const png_uint_32 endRow = png_uint_32(quint64(y + 1) * height / quint64(outHeight));
        const quint64 rows = endRow - sourceRow;
        std::fill(d.sums.begin(), d.sums.end(), quint64(0));
        for (; sourceRow < endRow; ++sourceRow) {
            png_read_row(png, d.row.data(), nullptr);
            // Each output column takes a contiguous run of source pixels: sum the run in
            // registers, then add it to the column's totals.
            const png_byte* pixel = d.row.data();
            quint64* sum = d.sums.data();
            if (hasAlpha)
                sumRuns<true, 4>(pixel, sum, d.columnCount.data(), outWidth);
            else if (channels == 4)
                sumRuns<false, 4>(pixel, sum, d.columnCount.data(), outWidth);
            else
                sumRuns<false, 3>(pixel, sum, d.columnCount.data(), outWidth);
        }
        auto* line = reinterpret_cast<quint32*>(d.out.scanLine(y));
        for (int x = 0; x < outWidth; ++x) {
            const quint64* sum = d.sums.data() + size_t(x) * 4;
            const quint64 count = d.columnCount[size_t(x)] * rows;
            if (hasAlpha) {
                const quint64 alphaSum = sum[3];
                const quint32 alpha = quint32((alphaSum + count / 2) / count);
                if (alphaSum == 0) {
                    line[x] = 0;
                    continue;
                }
                const quint32 r = quint32((sum[0] + alphaSum / 2) / alphaSum);
                const quint32 g = quint32((sum[1] + alphaSum / 2) / alphaSum);
                const quint32 b = quint32((sum[2] + alphaSum / 2) / alphaSum);
                line[x] = (alpha << 24) | (r << 16) | (g << 8) | b;
            } else {
                const quint32 r = quint32((sum[0] + count / 2) / count);
                const quint32 g = quint32((sum[1] + count / 2) / count);
                const quint32 b = quint32((sum[2] + count / 2) / count);
                line[x] = 0xff000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    png_read_end(png, nullptr);
    return true;
}

} // namespace

std::optional<QImage> decodePngScaled(const RegularFile& file, QSize targetSize, std::stop_token stop)
{
    if (targetSize.isEmpty() || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return std::nullopt;
    PngFileReader reader(file);
    if (!reader.isReady())
        return std::nullopt;
    Decode decode;
    bool ok = false;
    try {
        ok = run(reader.png(), reader.info(), targetSize, stop, decode);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok)
        return std::nullopt;
    return std::move(decode.out);
}

} // namespace quillfern
