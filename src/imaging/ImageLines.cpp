/*
 * Gives the shadow measurement contiguous lines of a gray bitmap. Rows are pointers into the
 * bitmap itself. A column is served from a 16-column strip that load copies out transposed, so
 * column 37 is read from strip 2 at offset (37 - 32) times the line length. Only one strip is held
 * at a time, and asking for a column in another strip overwrites the buffer. Full strips use an
 * SSE2 16 by 16 byte transpose when it is available; the rest use a plain loop.
 */
#include "imaging/ImageLines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfern::WindowShadow {

namespace {

#if defined(__SSE2__)
// Sixteen rows of sixteen bytes become sixteen columns: byte (r, c) of the source goes to
// position r of output column c.
void transpose16(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* out, std::size_t outStride)
{
    // Rounds of interleaving at 8, 16, 32 and 64 bits each double the run of one column's bytes,
    // so after the fourth round each register holds one whole column.
    __m128i r[16];
    for (std::size_t i = 0; i < 16; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * sourceStride));
    __m128i t[16];
    for (std::size_t i = 0; i < 8; ++i) {
        t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);     // columns 0 … 7, rows 2i and 2i + 1
        t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]); // columns 8 … 15
    }
    __m128i u[16];
    for (std::size_t half = 0; half < 2; ++half) {
        for (std::size_t i = 0; i < 4; ++i) {
            const __m128i a = t[8 * half + 2 * i];
            const __m128i b = t[8 * half + 2 * i + 1];
            u[8 * half + i] = _mm_unpacklo_epi16(a, b);     // four columns, rows 4i … 4i + 3
            u[8 * half + 4 + i] = _mm_unpackhi_epi16(a, b); // the next four columns
        }
    }
    for (std::size_t g = 0; g < 4; ++g) {
        const __m128i v0 = _mm_unpacklo_epi32(u[4 * g], u[4 * g + 1]);     // columns 4g, 4g + 1, rows 0 … 7
        const __m128i v1 = _mm_unpackhi_epi32(u[4 * g], u[4 * g + 1]);     // columns 4g + 2, 4g + 3, rows 0 … 7
        const __m128i v2 = _mm_unpacklo_epi32(u[4 * g + 2], u[4 * g + 3]); // columns 4g, 4g + 1, rows 8 … 15
        const __m128i v3 = _mm_unpackhi_epi32(u[4 * g + 2], u[4 * g + 3]); // columns 4g + 2, 4g + 3, rows 8 … 15
        const __m128i columns[4] { _mm_unpacklo_epi64(v0, v2), _mm_unpackhi_epi64(v0, v2),
                                               _mm_unpacklo_epi64(v1, v3), _mm_unpackhi_epi64(v1, v3) };
        for (std::size_t c = 0; c < 4; ++c)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (4 * g + c) * outStride), columns[c]);
    }
}
#endif

} // namespace

ImageLines::ImageLines(const WindowDetector::GrayBitmap& gray, bool columns, int from, int to)
    : m_gray(gray)
    , m_columns(columns)
    , m_from(from)
    , m_length(to - from)
{
}

const std::uint8_t* ImageLines::line(int line)
{
    const std::size_t width = std::size_t(m_gray.width);
    if (!m_columns)
        return m_gray.bytes.data() + std::size_t(line) * width + std::size_t(m_from);
    // The strip is the column index divided by 16. Because m_loaded starts at -1, the first column
    // request always loads a strip.
    const int strip = line / kStrip;
    if (strip != m_loaded)
        load(strip);
    return m_strip.data() + std::size_t(line - strip * kStrip) * std::size_t(m_length);
}

void ImageLines::load(int strip)
{
    m_loaded = strip;
    const int x0 = strip * kStrip;
    const int columns = std::min(kStrip, m_gray.width - x0);
    const std::size_t width = std::size_t(m_gray.width);
    const std::size_t length = std::size_t(m_length);
    // Column c of the strip starts at byte c * length. The buffer is sized for all 16 columns even
    // when the last strip is narrower.
    m_strip.resize(std::size_t(kStrip) * length);
    const std::uint8_t* source = m_gray.bytes.data() + std::size_t(m_from) * width + std::size_t(x0);
    int row = 0;
#if defined(__SSE2__)
    // The SIMD path needs all 16 columns and works in blocks of 16 rows. Leftover rows, and every
    // row of a narrower last strip, go through the scalar loop below.
    if (columns == kStrip) {
        for (; row + 16 <= m_length; row += 16)
            transpose16(source + std::size_t(row) * width, width, m_strip.data() + std::size_t(row), length);
    }
#endif
    for (; row < m_length; ++row) {
        const std::uint8_t* pixel = source + std::size_t(row) * width;
        for (int c = 0; c < columns; ++c)
            m_strip[std::size_t(c) * length + std::size_t(row)] = pixel[c];
    }
}

} // namespace quillfern::WindowShadow
