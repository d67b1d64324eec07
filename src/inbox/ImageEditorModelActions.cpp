// The crop editor's calls into the application model, each in one place.

#include "inbox/ImageEditorFailure.h"
#include "inbox/ImageEditorView.h"

#include "model/AppModel.h"

namespace quillfern {

bool ImageEditorView::canKeep() const
{
    return model_ && state_.canKeep(model_->items());
}

std::optional<bool> ImageEditorView::isSnapshotCurrent() const
{
    // With the model gone nothing can be replaced, and nothing is known to have changed.
    if (!model_)
        return std::nullopt;
    return model_->isSnapshotCurrent(state_.item);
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

bool ImageEditorView::writeCrop(void (AppModel::*write)(const ScreenshotItem&, const QImage&, const QRectF&),
                                void (ImageEditorState::*failed)(const QString&))
{
    if (!model_ || !hasImage())
        return false;
    try {
        (model_->*write)(state_.item, image(), state_.selection);
    } catch (...) {
        // Nothing was written and the original is where it was: the editor stays open with the reason.
        (state_.*failed)(imageEditorFailureReason(std::current_exception()));
        redraw();
        return false;
    }
    return true;
}

void ImageEditorView::saveAsNew()
{
    if (writeCrop(&AppModel::saveCropAsNew, &ImageEditorState::saveFailed))
        accept();
}

void ImageEditorView::replaceOriginal()
{
    if (!writeCrop(&AppModel::replaceImage, &ImageEditorState::replaceFailed))
        return;
    announce(ImageEditorState::replaced());
    accept();
}

void ImageEditorView::endProtection()
{
    if (model_)
        model_->releaseItem(state_.item.id);
}

} // namespace quillfern
