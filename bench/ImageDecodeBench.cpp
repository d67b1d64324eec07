// Decoding a 5K screenshot: a bare libpng decode as the baseline, the full-size load, and the
// 512-pixel thumbnail. Prints the two ratios to the baseline measured in this one run and fails over a limit:
// load/libpng <= 1.3 and thumbnail/libpng <= 1.0.

#include "imaging/ImageOperations.h"
#include "imaging/ThumbnailLoader.h"
#include "platform/ImageFileChecks.h"
#include "RatioReporter.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QString gScreenshotPath;

// A desktop gradient, windows with title bars, buttons and soft shadows, and lines of text.
QImage drawScreenshot()
{
    QImage image(5120, 2880, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient desktop(0, 0, 5120, 2880);
    desktop.setColorAt(0, QColor(38, 70, 120));
    desktop.setColorAt(0.5, QColor(120, 80, 150));
    desktop.setColorAt(1, QColor(230, 140, 90));
    painter.fillRect(image.rect(), desktop);

    const QRect windows[] = {{400, 300, 2400, 1600}, {1900, 900, 2600, 1700}, {300, 1700, 1400, 1000}};
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    for (const QRect& frame : windows) {
        for (int spread = 60; spread > 0; spread -= 6) { // a soft shadow of stacked translucent layers
            QPainterPath shadow;
            shadow.addRoundedRect(frame.adjusted(-spread, -spread / 2, spread, spread * 3 / 2), 24 + spread, 24 + spread);
            painter.fillPath(shadow, QColor(0, 0, 0, 6));
        }
        QPainterPath body;
        body.addRoundedRect(frame, 24, 24);
        painter.fillPath(body, QColor(250, 250, 250));
        painter.fillRect(QRect(frame.left(), frame.top() + 24, frame.width(), 56), QColor(232, 232, 232));
        const QColor buttons[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(buttons[i]);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPoint(frame.left() + 40 + i * 40, frame.top() + 40), 12, 12);
        }
        painter.setPen(QColor(30, 30, 30));
        for (int line = 0; frame.top() + 140 + line * 44 < frame.bottom() - 20; ++line)
            painter.drawText(frame.left() + 40, frame.top() + 140 + line * 44,
                             QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, 0123456789 — résumé").arg(line));
    }
    painter.end();
    return image;
}

void decodeWithLibpng(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(gScreenshotPath);
    for (auto _ : state) {
        FILE* file = std::fopen(path.constData(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            return;
        }
        png_init_io(png, file);
        png_read_info(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<png_byte> pixels(rowBytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        benchmark::DoNotOptimize(pixels.data());
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
    }
}

void loadFullSize(benchmark::State& state)
{
    const QUrl url = QUrl::fromLocalFile(gScreenshotPath);
    for (auto _ : state) {
        QImage image = quillfern::ImageOperations::loadImage(url);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void loadThumbnail(benchmark::State& state)
{
    const QUrl url = QUrl::fromLocalFile(gScreenshotPath);
    for (auto _ : state) {
        quillfern::ThumbnailLoader::clearCache();
        auto outcome = quillfern::ThumbnailLoader::load(url, 512);
        if (outcome.kind != quillfern::ThumbnailLoader::Outcome::Kind::image)
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(outcome.image.constBits());
    }
}

// Processor time, three times each in each of the runner's rounds: on a machine busy with other
// work, the time on the clock of one run of a side may be doubled while the other's is not; the
// processor time a decode takes, and the best of the runs, stay its own.
BENCHMARK(decodeWithLibpng)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(loadFullSize)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(loadThumbnail)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    quillfern::applyImageAllocationLimit();

    QTemporaryDir folder;
    gScreenshotPath = folder.filePath(QStringLiteral("Screenshot 5K.png"));
    if (!drawScreenshot().save(gScreenshotPath, "PNG")) {
        std::fprintf(stderr, "could not write the screenshot\n");
        return 1;
    }

    return quillfern::runRatioBenchmarks(argc, argv,
                                         {{"decodeWithLibpng", "loadFullSize", 1.3}, {"decodeWithLibpng", "loadThumbnail", 1.0}});
}
