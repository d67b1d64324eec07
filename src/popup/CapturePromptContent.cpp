/*
 * Copies the model's state for the screenshot at the head of the prompt queue into one snapshot.
 * It returns none when there is no current id or no record has that id. The lookup supplies the
 * preview's pixel size, and thumbnailHeight is derived from it.
 */
#include "popup/CapturePromptContent.h"

#include "model/AppModel.h"

#include <algorithm>

namespace quillfern {

std::optional<CapturePromptContent> makeContent(const AppModel& model, const PreviewPixelSizeLookup& previewPixelSizeOf)
{
    assertMainThread();
    const std::optional<QUuid> id = model.currentPromptID();
    if (!id)
        return std::nullopt;
    const std::vector<ScreenshotItem>& items = model.items();
    const auto record
        = std::find_if(items.begin(), items.end(), [&](const ScreenshotItem& item) { return item.id == *id; });
    if (record == items.end())
        return std::nullopt;

    CapturePromptContent content;
    content.item = *record;
    // The queue still holds the current screenshot, so one is taken off: a queue of 3 gives 2. The
    // floor at 0 keeps an empty queue from giving -1.
    content.queuedCount = std::max<std::int64_t>(std::int64_t(model.promptQueue().size()) - 1, 0);
    content.isAnalyzing = model.analyzingIDs().contains(*id);
    content.showThumbnail = model.showPopupThumbnail();
    content.availability = model.analysisAvailability();
    content.error = model.promptError();
    content.focusRequest = model.promptFocusRequest();
    content.contentGeneration = model.promptContentGeneration();
    content.naming = model.screenshotNaming();
    // Read whether or not the preview shows, so that turning the preview on reads nothing new.
    if (previewPixelSizeOf)
        content.previewPixelSize = previewPixelSizeOf(*record);
    // Computed even when no lookup was given and previewPixelSize stays empty.
    content.thumbnailHeight = previewHeight(content.previewPixelSize);
    // An extraction that belongs to another record leaves windowExtraction empty.
    if (const auto& extraction = model.promptWindowExtraction(); extraction && extraction->itemID == *id)
        content.windowExtraction = extraction->phase;
    content.isSavingWindow = model.isSavingWindow(*id);
    content.canReadImage = model.isAvailable(*id);
    return content;
}

} // namespace quillfern
