#include "imaging/TextRecognition.h"

#include "platform/OcrEngine.h"

#include <QPainter>

#include <atomic>

namespace quillfern {

std::optional<QImage> textRecognitionInput(const QImage& image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    QImage gray;
    if (image.hasAlphaChannel()) {
        QImage flattened(image.size(), QImage::Format_RGB32);
        flattened.fill(Qt::white);
        QPainter painter(&flattened);
        painter.drawImage(0, 0, image);
        painter.end();
        gray = flattened.convertToFormat(QImage::Format_Grayscale8);
    } else {
        gray = image.convertToFormat(QImage::Format_Grayscale8);
    }
    if (gray.isNull())
        return std::nullopt;
    return gray;
}

std::optional<QString> recognizeTextBlocking(const QImage& image, std::stop_token token, OcrEnginePool& pool)
{
    if (token.stop_requested())
        return std::nullopt;
    const auto gray = textRecognitionInput(image);
    if (!gray)
        return std::nullopt;
    auto engine = pool.acquire();
    if (!engine)
        return std::nullopt;

    std::optional<QStringList> lines;
    {
        std::atomic<bool> cancelled = false;
        // Lives exactly as long as the run: a stop after it has ended touches nothing.
        std::stop_callback onStop(token, [&cancelled] { cancelled.store(true); });
        lines = engine->recognizeLines(*gray, cancelled);
    }
    if (token.stop_requested() || !lines)
        return std::nullopt;

    QStringList kept;
    for (QString line : *lines) {
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            kept.append(line);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(u'\n');
}

} // namespace quillfern
