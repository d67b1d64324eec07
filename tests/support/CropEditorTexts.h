/*
 * Keeps the exact wording of the crop editor's notes and its copy confirmation as shared
 * constants, so each test compares what the window shows against one spelling.
 */
#pragma once

#include <QString>

namespace quillfern::testing {

// The crop editor's notes, as the person reads them.
inline const QString kFound = QString::fromUtf8(
    "These are estimated boundaries, not guaranteed windows. Check the preview and adjust the crop.");
// The two no-window texts share their first sentence and differ only in the way out they offer:
// keeping the full screenshot here, Select Whole Image in kNoneSaved.
inline const QString kNoneKeep = QString::fromUtf8("No window was detected, so nothing is selected. Drag on the image to "
                                                   "choose an area, or keep the full screenshot.");
inline const QString kNoneSaved = QString::fromUtf8(
    "No window was detected, so nothing is selected. Drag on the image to "
    "choose an area, or choose Select Whole Image to save a full-size copy.");
// fromUtf8 keeps the typographic apostrophes (’), which a plain ASCII apostrophe would not equal.
inline const QString kEstimated = QString::fromUtf8(
    "The shadow couldn’t be told apart from what’s behind this window, so this is a typical shadow size rather than a "
    "measurement. Check the preview and adjust the bounds.");
inline const QString kNoShadow =
    QString::fromUtf8("No shadow was found around this window, so there is nothing to include.");
inline const QString kCopied = QString::fromUtf8("Cropped image copied.");

} // namespace quillfern::testing
