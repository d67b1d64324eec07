#pragma once

#include "platform/OcrEngine.h"

#include <QString>

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace quillfern {

// The resolution the engine assumes for screen pixels. It scales the engine's expectations of
// text height and noise; screenshots carry no meaningful resolution of their own.
inline constexpr int kTextRecognitionSourceResolution = 96;

// The live engine: Tesseract 5 with the English LSTM model, automatic page layout and its
// dictionaries on. Each instance is one started engine.
class TesseractEngine final : public OcrEngine {
public:
    ~TesseractEngine() override;

    // Starts an engine with the English data in `dataFolder` (empty: the installed data).
    // None when the engine cannot start.
    static std::unique_ptr<TesseractEngine> start(const QString& dataFolder = {});

    std::optional<QStringList> recognizeLines(const QImage& gray, const std::atomic<bool>& cancelled) override;
    void clear() override;

private:
    TesseractEngine();
    std::unique_ptr<tesseract::TessBaseAPI> api_;
};

} // namespace quillfern
