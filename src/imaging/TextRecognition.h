#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <stop_token>

namespace quillfern {

class OcrEnginePool;

// The image the engine reads: 8-bit gray, with transparency flattened over white so that dark
// text on a transparent background stays dark on light. None for an empty image.
std::optional<QImage> textRecognitionInput(const QImage& image);

// Reads the text of `image` on the calling thread with an engine from `pool`: the engine's text
// lines in its layout order, line endings removed and empty lines skipped, joined by "\n". None
// when there is no text, recognition fails, or `token` is stopped before, during or right after
// the run. Never throws.
std::optional<QString> recognizeTextBlocking(const QImage& image, std::stop_token token, OcrEnginePool& pool);

} // namespace quillfern
