/*
 * Turns an image into recognized text. textRecognitionInput makes an 8-bit gray copy.
 * recognizeImageBlocking reserves the run's memory in the shared decode budget, borrows an engine
 * from the pool, runs it under a cancellation flag and tidies the lines it returns.
 * recognizeTextBlocking keeps only the text, and recognizeText moves that call onto a background
 * worker inside a coroutine. Stop tokens are checked around each costly step, so a stop yields no
 * text rather than part of it.
 */
#include "imaging/TextRecognition.h"

#include "imaging/ImageDecodeBudget.h"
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
        // The copy painted over white is the one textRecognitionBytes counts as four bytes per
        // pixel when the image has an alpha channel.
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

std::int64_t textRecognitionBytes(const QImage& image)
{
    // The counts are kept in 64 bits so a large screenshot cannot overflow int. For example, a
    // 4000x3000 ARGB32 image gives 48,000,000 for the image, 48,000,000 for the flattened copy and
    // 3 x 12,000,000 for the gray copies: 132,000,000 bytes.
    const std::int64_t pixels = std::int64_t(image.width()) * std::int64_t(image.height());
    const std::int64_t flattened = image.hasAlphaChannel() ? pixels * 4 : 0;
    constexpr std::int64_t grayCopies = 3;
    return std::int64_t(image.sizeInBytes()) + flattened + grayCopies * pixels;
}

RecognizedText recognizeImageBlocking(const QImage& image, std::stop_token token, OcrEnginePool& pool)
{
    if (token.stop_requested() || image.isNull())
        return {};
    // Several large screenshots read at once would otherwise each hold gigabytes beside the decodes
    // the budget keeps in bounds.
    const ImageDecodeBudget::Reservation room = ImageDecodeBudget::shared().reserve(textRecognitionBytes(image));
    // A stop that arrived while reserving ends the call here, before any conversion or engine use.
    if (token.stop_requested())
        return {};
    const auto gray = textRecognitionInput(image);
    if (!gray)
        return {};
    auto engine = pool.acquire();
    if (!engine)
        return {};

    std::optional<QStringList> lines;
    {
        // The flag and its stop callback live in this block, so the callback is gone before the
        // flag is.
        std::atomic<bool> cancelled = false;
        // Lives exactly as long as the run: a stop after it has ended touches nothing.
        std::stop_callback onStop(token, [&cancelled] { cancelled.store(true); });
        lines = engine->recognizeLines(*gray, cancelled);
    }
    // A stop during the run discards whatever lines the engine returned.
    if (token.stop_requested() || !lines)
        return {};

    QStringList kept;
    // Each line is taken by value, so chop trims a copy: "abc\r\n" becomes "abc", and "\n" becomes
    // empty and is skipped.
    for (QString line : *lines) {
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            kept.append(line);
    }
    // An unstopped run that finds only empty lines returns no text but is still marked complete,
    // unlike the plain {} of a stop or failure.
    if (kept.isEmpty())
        return {std::nullopt, true};
    return {kept.join(u'\n'), true};
}

std::optional<QString> recognizeTextBlocking(const QImage& image, std::stop_token token, OcrEnginePool& pool)
{
    return recognizeImageBlocking(image, std::move(token), pool).text;
}

Task<std::optional<QString>> recognizeText(BackgroundRunner& runner, QImage image, std::stop_token token,
                                           OcrEnginePool& pool)
{
    CurrentStopTokenAwaitable current;
    const std::stop_token taskToken = co_await current;
    if (token.stop_requested() || taskToken.stop_requested())
        co_return std::nullopt;
    // The pool is captured by pointer, so the job uses the caller's pool and does not copy it.
    OcrEnginePool* sharedPool = &pool;
    // Either token stops the run: the caller's and the task's.
    auto job = [image = std::move(image), token, sharedPool](std::stop_token jobToken) -> std::optional<QString> {
        // Declared before both callbacks, so it is destroyed after them and no callback can reach
        // a destroyed source.
        std::stop_source either;
        std::stop_callback byCaller(token, [&either] { either.request_stop(); });
        std::stop_callback byTask(jobToken, [&either] { either.request_stop(); });
        return recognizeTextBlocking(image, either.get_token(), *sharedPool);
    };
    // A named awaitable: g++ 12 may destroy a non-trivial temporary awaited in place twice.
    auto recognition = inBackground(runner, std::move(job));
    std::optional<QString> text = co_await recognition;
    if (token.stop_requested() || taskToken.stop_requested())
        co_return std::nullopt;
    co_return text;
}

} // namespace quillfern
