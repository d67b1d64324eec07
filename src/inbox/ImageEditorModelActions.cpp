// The crop editor's calls into the application model, each in one place.

#include "inbox/ImageEditorFailure.h"
#include "inbox/ImageEditorView.h"

#include "model/AppModel.h"

namespace quillfern {

bool ImageEditorView::canKeep() const
{
    // Asked on every redraw: the model finds the record by its id, not by walking the records.
    const std::optional<std::size_t> position = model_ ? model_->indexOfItem(state_.item.id) : std::nullopt;
    return state_.canKeep(position ? &model_->items()[*position] : nullptr);
}

std::optional<bool> ImageEditorView::isSnapshotCurrent() const
{
    // With the model gone nothing can be replaced, and nothing is known to have changed.
    if (!model_)
        return std::nullopt;
    return !state_.fileChanged && model_->isSnapshotCurrent(state_.item, state_.decodedStamp);
}

void ImageEditorView::keepFullScreenshot()
{
    if (model_) {
        if (const auto position = model_->indexOfItem(state_.item.id)) {
            model_->makePermanent(*position);
            model_->resolvePrompts({state_.item.id});
            model_->saveNow();
        }
    }
    accept();
}

void ImageEditorView::saveAsNew()
{
    if (!model_ || !hasImage() || state_.busy)
        return;
    startWork(ImageEditorState::Work::saving, model_->saveCropAsNew(state_.item, image(), state_.selection));
}

void ImageEditorView::replaceOriginal()
{
    if (!model_ || !hasImage() || state_.busy)
        return;
    startWork(ImageEditorState::Work::replacing,
              model_->replaceImage(state_.item, image(), state_.selection, state_.decodedStamp));
}

void ImageEditorView::endProtection()
{
    if (model_)
        model_->releaseItem(state_.item.id);
}

} // namespace quillfern
