#include "inbox/ImageEditorState.h"

#include "imaging/ImageOperations.h"
#include "platform/Localization.h"

#include <algorithm>
#include <cmath>

namespace quillfern {

namespace {

QString estimatedShadowNote()
{
    //: Note under the “Include window shadow” checkbox in the crop editor when the window’s shadow couldn’t be measured and a typical size is used instead.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "The shadow couldn’t be told apart from what’s behind this window, so this is a typical shadow size rather than a measurement. Check the preview and adjust the bounds."));
}

const WindowCandidate* candidateWithID(const std::vector<WindowCandidate>& candidates, const std::optional<QUuid>& id)
{
    if (!id)
        return nullptr;
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const WindowCandidate& candidate) { return candidate.id == *id; });
    return found == candidates.end() ? nullptr : &*found;
}

bool hasPositiveMargin(const WindowShadowMargin& margin)
{
    return margin.left > 0 || margin.top > 0 || margin.right > 0 || margin.bottom > 0;
}

} // namespace

ImageEditorState::ImageEditorState(ScreenshotItem editedItem, bool detectsWindow, bool includesShadowAtFirst)
    : item(std::move(editedItem))
    , detectWindow(detectsWindow)
    , includesShadow(includesShadowAtFirst)
{
}

WindowShadowMargin ImageEditorState::selectedShadow() const
{
    if (const WindowCandidate* candidate = candidateWithID(candidates, selectedCandidate))
        return candidate->shadow;
    return WindowShadowMargin{};
}

std::optional<QString> ImageEditorState::shadowNote() const
{
    switch (selectedShadow().source) {
    case WindowShadowMargin::Source::measured:
        return std::nullopt;
    case WindowShadowMargin::Source::estimated:
        if (includesShadow)
            return estimatedShadowNote();
        return std::nullopt;
    case WindowShadowMargin::Source::none:
        //: Note under the “Include window shadow” checkbox in the crop editor when the chosen window has no shadow.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "No shadow was found around this window, so there is nothing to include."));
    }
    return std::nullopt;
}

bool ImageEditorState::isShadowSwitchEnabled() const
{
    return hasPositiveMargin(selectedShadow());
}

bool ImageEditorState::canKeep(const ScreenshotItem* current) const
{
    return current && current->id == item.id && current->state != ScreenshotItem::State::permanent;
}

std::optional<QString> ImageEditorState::detectionMessage(bool canKeepNow) const
{
    if (message)
        return message;
    if (!detection)
        return std::nullopt;
    switch (*detection) {
    case WindowDetection::found:
        //: Note in the crop editor after Extract Window… found possible windows.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "These are estimated boundaries, not guaranteed windows. Check the preview and adjust the crop."));
    case WindowDetection::noneFound:
        if (canKeepNow) {
            //: Note in the crop editor when Extract Window… found no window in a screenshot that can still be kept.
            return localized(QT_TRANSLATE_NOOP("Quillfern", "No window was detected, so nothing is selected. Drag on the image to choose an area, or keep the full screenshot."));
        }
        //: Note in the crop editor when Extract Window… found no window in a screenshot that is already Saved or has left the Inbox. Select Whole Image is the button of that name.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "No window was detected, so nothing is selected. Drag on the image to choose an area, or choose Select Whole Image to save a full-size copy."));
    }
    return std::nullopt;
}

std::optional<QRect> ImageEditorState::cropArea() const
{
    if (!imageSize)
        return std::nullopt;
    return ImageOperations::cropArea(*imageSize, selection);
}

std::pair<CropEditorAlternateActions, CropEditorConfirmActions> ImageEditorState::actionRows(bool canKeepNow,
                                                                                             bool isSnapshotCurrent) const
{
    // Neither group looks at the selection: an action that needs a valid crop says why it can't.
    const bool loaded = imageSize.has_value();
    const bool idle = !busy;
    CropEditorAlternateActions alternate;
    alternate.showsKeep = canKeepNow;
    alternate.canCopy = loaded && idle;
    CropEditorConfirmActions confirm;
    confirm.canSave = loaded && idle;
    confirm.canReplace = loaded && idle && isSnapshotCurrent && !fileChanged;
    return {alternate, confirm};
}

ImageEditorState::Announcements ImageEditorState::selectCandidate(const QUuid& id)
{
    const WindowCandidate* candidate = candidateWithID(candidates, id);
    if (!candidate)
        return {};
    appliedShadow.reset();
    selection = candidate->rect;
    if (includesShadow)
        return applyShadow();
    return {};
}

ImageEditorState::Announcements ImageEditorState::applyShadow()
{
    if (!imageSize || appliedShadow)
        return {};
    const WindowShadowMargin margin = selectedShadow();
    if (!hasPositiveMargin(margin))
        return {};
    const auto grown = CropGeometry::applyShadow(selection, margin, *imageSize);
    if (!grown)
        return {};
    appliedShadow = grown->applied;
    selection = grown->selection;
    if (margin.source == WindowShadowMargin::Source::estimated)
        return {estimatedShadowNote()};
    return {};
}

void ImageEditorState::removeShadow()
{
    if (!appliedShadow)
        return;
    selection = CropGeometry::removeShadow(selection, *appliedShadow);
    appliedShadow.reset();
}

ImageEditorState::Announcements ImageEditorState::includesShadowChanged(bool on)
{
    includesShadow = on;
    if (on)
        return applyShadow();
    removeShadow();
    return {};
}

void ImageEditorState::selectWholeImage()
{
    if (imageSize)
        selection = QRectF(0, 0, imageSize->width(), imageSize->height());
}

bool ImageEditorState::commitField(Field field, double value)
{
    if (!std::isfinite(value))
        return false;
    // One component replaced; QRectF keeps origin and size apart, so the others stay as they were.
    const QRectF s = selection;
    switch (field) {
    case Field::x:
        selection = QRectF(value, s.y(), s.width(), s.height());
        break;
    case Field::y:
        selection = QRectF(s.x(), value, s.width(), s.height());
        break;
    case Field::width:
        selection = QRectF(s.x(), s.y(), value, s.height());
        break;
    case Field::height:
        selection = QRectF(s.x(), s.y(), s.width(), value);
        break;
    }
    return true;
}

void ImageEditorState::drag(const CropGeometry::Mapping& mapping, QPointF start, QPointF current)
{
    if (!imageSize)
        return;
    selection = CropGeometry::dragSelection(mapping, start, current, *imageSize);
    appliedShadow.reset();
}

void ImageEditorState::nudge(CropGeometry::Arrow arrow, CropGeometry::NudgeModifiers modifiers)
{
    if (imageSize)
        selection = CropGeometry::nudgeSelection(selection, arrow, modifiers, *imageSize);
}

void ImageEditorState::imageLoaded(QSize size)
{
    imageSize = size;
    selection = QRectF(0, 0, size.width(), size.height());
    if (!detectWindow)
        loading = false;
}

void ImageEditorState::loadFailed(const QString& reason)
{
    //: Error in the crop editor when the screenshot can’t be opened or scanned for windows. %@ is the system’s description of the problem, a full sentence.
    error = localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern couldn’t open this screenshot. %@ Close this window and try again."), {reason});
    loading = false;
}

ImageEditorState::Announcements ImageEditorState::scanFinished(const std::vector<ImageOperations::DetectedWindow>& windows,
                                                               bool canKeepNow)
{
    candidates.clear();
    for (std::size_t index = 0; index < windows.size(); ++index) {
        candidates.push_back(
            WindowCandidate{QUuid::createUuid(), static_cast<int>(index) + 1, windows[index].frame, windows[index].shadow});
    }
    Announcements announcements;
    appliedShadow.reset();
    if (candidates.empty()) {
        selectedCandidate.reset();
        selection = QRectF();
    } else {
        selectedCandidate = candidates.front().id;
        selection = candidates.front().rect;
    }
    if (includesShadow)
        announcements = applyShadow();
    detection = candidates.empty() ? WindowDetection::noneFound : WindowDetection::found;
    if (const auto note = detectionMessage(canKeepNow))
        announcements.push_back(*note);
    loading = false;
    return announcements;
}

ImageEditorState::Announcements ImageEditorState::copied()
{
    //: Note and VoiceOver announcement in the crop editor after Copy Cropped Image.
    const QString text = localized(QT_TRANSLATE_NOOP("Quillfern", "Cropped image copied."));
    message = text;
    detection.reset();
    error.reset();
    return {text};
}

void ImageEditorState::copyFailed(const QString& reason)
{
    message.reset();
    //: Error in the crop editor when Copy Cropped Image fails. %@ is the description of the problem, a full sentence.
    error = localized(QT_TRANSLATE_NOOP("Quillfern", "The cropped image couldn’t be copied. %@"), {reason});
}

void ImageEditorState::saveFailed(const QString& reason)
{
    message.reset();
    //: Error in the crop editor when Save as New Screenshot fails. %@ is the system’s description of the problem, a full sentence.
    error = localized(QT_TRANSLATE_NOOP("Quillfern", "The new image couldn’t be saved. %@ Check that the screenshot folder is available, then try again."), {reason});
}

void ImageEditorState::replaceFailed(const QString& reason, ReplaceFailure failure)
{
    message.reset();
    if (failure == ReplaceFailure::fileChanged) {
        fileChanged = true;
        //: Error in the crop editor when Replace Original was refused because the screenshot's file was saved over (by another app) since the editor opened.
        error = localized(QT_TRANSLATE_NOOP("Quillfern", "The original wasn’t replaced: this screenshot’s file was changed since the editor opened, and the crop is of the image as it was before. The file was left as it is; save the crop as a new screenshot instead."));
        return;
    }
    if (failure == ReplaceFailure::originalInTrash) {
        //: Error in the crop editor when Replace Original failed after the original went to the Trash and it couldn’t be put back. %@ is the system’s description of the problem, a full sentence.
        error = localized(QT_TRANSLATE_NOOP("Quillfern", "The original couldn’t be replaced. %@ The original is in the Trash. Put it back from the Trash, or save the crop as a new screenshot."), {reason});
        return;
    }
    //: Error in the crop editor when Replace Original fails. %@ is the system’s description of the problem, a full sentence.
    error = localized(QT_TRANSLATE_NOOP("Quillfern", "The original couldn’t be replaced. %@ Nothing was changed. Check that the screenshot folder is available, then try again, or save the crop as a new screenshot."), {reason});
}

QString ImageEditorState::busyText(Work work)
{
    switch (work) {
    case Work::copying:
        //: Busy line in the crop editor while the cropped image is made for the clipboard.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Copying the cropped image…"));
    case Work::saving:
        //: Busy line in the crop editor while the crop is written as a new screenshot.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Saving the new screenshot…"));
    case Work::replacing:
        //: Busy line in the crop editor while the crop takes the original’s place.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Replacing the original…"));
    }
    return {};
}

ImageEditorState::Announcements ImageEditorState::replaced()
{
    //: VoiceOver announcement after Replace Original finishes in the crop editor. Use the standard Finder name for Trash.
    return {localized(QT_TRANSLATE_NOOP("Quillfern", "Original replaced and moved to Trash."))};
}

} // namespace quillfern
