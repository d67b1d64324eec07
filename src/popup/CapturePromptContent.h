#pragma once

#include "imaging/AnalysisStatusContent.h"
#include "model/PromptWindowExtraction.h"
#include "model/ScopedError.h"
#include "popup/PromptPreviewLayout.h"
#include "records/FilenameRules.h"
#include "records/ScreenshotItem.h"

#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillfern {

class AppModel;

// Everything the popup shows, taken from the model in one go for the screenshot at the head of the
// popup queue. The popup never reads the model while it lays itself out: the panel builds a
// snapshot per update, shows it, compares it with the last one to decide whether anything must be
// redrawn, and keys its height measurements by it. A plain value, compared field by field.
struct CapturePromptContent {
    // The record being decided.
    ScreenshotItem item;
    // How many more screenshots wait after this one.
    std::int64_t queuedCount = 0;
    bool isAnalyzing = false;
    // The person's choice of a preview in the popup.
    bool showThumbnail = true;
    // The preview area's height, from the screenshot's shape.
    double thumbnailHeight = kDefaultPreviewHeight;
    AnalysisAvailability availability = AnalysisAvailability::enabled;
    // The popup's error.
    std::optional<ScopedError> error;
    // Raised by the review shortcut: the card moves keyboard focus to Temporary.
    std::int64_t focusRequest = 0;
    // Raised when the popup moves to another screenshot: presses are held back for a moment.
    std::int64_t contentGeneration = 0;
    // Which name the filename field starts with.
    ScreenshotNaming naming = ScreenshotNaming::original;
    // The screenshot's upright pixel size, when it can be read.
    std::optional<QSize> previewPixelSize;
    // Extract Window's state, when it belongs to this record.
    std::optional<PromptWindowExtraction::Phase> windowExtraction;
    // The extracted window is being written over the screenshot: decisions wait, as while detecting.
    bool isSavingWindow = false;
    // The file can be read now (neither unreachable nor evicted).
    bool canReadImage = true;
    // The card is taller than the screen allows: it scrolls. Set from the placement.
    bool scrolls = false;
    // The card tells the model about filename edits; off only in the copy that measures heights.
    bool reportsEdits = true;

    friend bool operator==(const CapturePromptContent&, const CapturePromptContent&) = default;
};

// The upright pixel size of a record's file, or none (the panel's cached reading).
using PreviewPixelSizeLookup = std::function<std::optional<QSize>(const ScreenshotItem&)>;

// The snapshot of the model's current prompt: none when the popup queue is empty or its first id
// names no record. Main thread.
std::optional<CapturePromptContent> makeContent(const AppModel& model, const PreviewPixelSizeLookup& previewPixelSizeOf);

} // namespace quillfern
