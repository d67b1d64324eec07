// The crop editor's calls into the application model, each in one place. The model's crop
// operations (saving a crop as a new screenshot, replacing a screenshot by its crop, the test that
// the editor's copy of the record is still current, and ending a record's protection) are not
// there yet: the functions that need them say what they will do and do nothing until then.

#include "inbox/ImageEditorView.h"

#include "model/AppModel.h"

namespace quillfern {

bool ImageEditorView::canKeep() const
{
    return model_ && state_.canKeep(model_->items());
}

std::optional<bool> ImageEditorView::isSnapshotCurrent() const
{
    // Unknown until the model can tell (AppModel::isSnapshotCurrent with state_.item): Replace
    // Original stays disabled, and the note that says the record has changed stays hidden.
    return std::nullopt;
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
    // Needs AppModel::saveCropAsNew, not there yet. Then: nothing without an image; else
    // saveCropAsNew(state_.item, image(), state_.selection); accept() when it returns; when it
    // throws, state_.saveFailed(imageEditorFailureReason(the error)), redraw(), and stay open.
}

void ImageEditorView::replaceOriginal()
{
    // Needs AppModel::replaceImage, not there yet. Then: nothing without an image; else
    // replaceImage(state_.item, image(), state_.selection); when it returns,
    // announce(ImageEditorState::replaced()) and accept(); when it throws,
    // state_.replaceFailed(imageEditorFailureReason(the error)), redraw(), and stay open.
}

void ImageEditorView::endProtection()
{
    // Needs the model's operation that takes state_.item.id out of AppModel::protectedItems (the
    // set has no writer yet); it runs while the model exists, once per editor (releaseItem).
}

} // namespace quillfern
