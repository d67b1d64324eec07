/*
 * Wraps one Tesseract API instance. start() sets it up with the English LSTM data and automatic
 * page segmentation, and returns null when that fails. recognizeLines() passes in an 8-bit grey
 * image and runs recognition with a cancel callback tied to the caller's flag, then collects each
 * text line as UTF-8. clear() drops the engine's current image and results, and the destructor
 * ends the engine.
 */
#include "platform/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

namespace quillfern {

namespace {

bool isCancelled(void* flag, int /*words*/)
{
    // Tesseract polls this during recognition, and a true result stops it.
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed);
}

} // namespace

TesseractEngine::TesseractEngine()
    : api_(std::make_unique<tesseract::TessBaseAPI>())
{
}

TesseractEngine::~TesseractEngine()
{
    if (api_)
        api_->End();
}

std::unique_ptr<TesseractEngine> TesseractEngine::start(const QString& dataFolder)
{
    std::unique_ptr<TesseractEngine> engine(new TesseractEngine());
    const QByteArray path = dataFolder.toLocal8Bit();
    // An empty folder passes null so Tesseract uses its default data location; a nonzero return
    // means the model did not load.
    if (engine->api_->Init(dataFolder.isEmpty() ? nullptr : path.constData(), "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return nullptr;
    engine->api_->SetPageSegMode(tesseract::PSM_AUTO);
    return engine;
}

std::optional<QStringList> TesseractEngine::recognizeLines(const QImage& gray, const std::atomic<bool>& cancelled)
{
    // Only one byte per pixel matches the depth of 1 passed to SetImage below.
    if (gray.format() != QImage::Format_Grayscale8 || gray.width() < 1 || gray.height() < 1)
        return std::nullopt;

    // The library's OpenMP team would otherwise spread one recognition over every core, spending
    // several times the CPU for little gain; each job keeps to its own worker thread.
    omp_set_max_active_levels(0);

    // Passing the image's own stride keeps any row padding out of the pixels.
    api_->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    api_->SetSourceResolution(kTextRecognitionSourceResolution);

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &isCancelled;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(&cancelled);
    // Also returns none when the flag was set, whatever Recognize returned.
    if (api_->Recognize(&monitor) != 0 || cancelled.load())
        return std::nullopt;

    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(api_->GetIterator());
    // Without an iterator there is no text, so the result is an empty list, not none.
    if (!iterator)
        return lines;
    do {
        std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
        // A line with no text is skipped.
        if (text)
            lines.append(QString::fromUtf8(text.get()));
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

void TesseractEngine::clear() { api_->Clear(); }

} // namespace quillfern
