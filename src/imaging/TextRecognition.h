#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/OcrEngine.h"
#include "platform/RecognizedText.h"
#include "platform/Task.h"

#include <QImage>
#include <QString>

#include <optional>
#include <stop_token>

namespace quillfern {

// The image the engine reads: 8-bit gray, with transparency flattened over white so that dark
// text on a transparent background stays dark on light. None for an empty image.
std::optional<QImage> textRecognitionInput(const QImage& image);

// The pixel memory one recognition of `image` holds while it runs, which it reserves in the shared
// decode budget for the run: the image itself (a decode's, whose own reservation ended with the
// decode), the gray input (and the image flattened over white when it has transparency), and the
// engine's own copies of the gray input (its picture and the thresholded one).
std::int64_t textRecognitionBytes(const QImage& image);

// Reads the text of `image` on the calling thread with an engine from `pool`: the engine's text
// lines in its layout order, line endings removed and empty lines skipped, joined by "\n". No
// text when there is none, recognition fails, or `token` is stopped before, during or right after
// the run; complete only when the engine ran to its end unstopped. Never throws.
RecognizedText recognizeImageBlocking(const QImage& image, std::stop_token token,
                                      OcrEnginePool& pool = OcrEnginePool::shared());

// The text alone of recognizeImageBlocking.
std::optional<QString> recognizeTextBlocking(const QImage& image, std::stop_token token,
                                             OcrEnginePool& pool = OcrEnginePool::shared());

// Inside a task: reads the text of `image` on one of `runner`'s workers, as above. None also when
// `token` or the task is stopped; the recognition in progress then stops early.
Task<std::optional<QString>> recognizeText(BackgroundRunner& runner, QImage image, std::stop_token token = {},
                                           OcrEnginePool& pool = OcrEnginePool::shared());

} // namespace quillfern
