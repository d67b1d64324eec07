#pragma once

#include "imaging/ImageOperationsWindows.h"
#include "inbox/CropGeometry.h"
#include "inbox/WindowCandidate.h"
#include "platform/FileStamp.h"
#include "records/ScreenshotItem.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern {

// The alternate group of the crop editor's action row: "Keep Full Screenshot" (only when
// `showsKeep`) and "Copy Cropped Image". A plain value, built anew at every redraw.
struct CropEditorAlternateActions {
    bool showsKeep = false;
    bool canCopy = false;
    std::function<void()> onKeep;
    std::function<void()> onCopy;
};

// The confirm group: "Replace Original…", "Cancel" and "Save as New Screenshot".
struct CropEditorConfirmActions {
    bool canSave = false;
    bool canReplace = false;
    std::function<void()> onReplace;
    std::function<void()> onCancel;
    std::function<void()> onSave;
};

// Everything the crop editor knows about one editing session, apart from its widgets and the
// decoded pixels: the fields start as a new editor's do, and every rule that reads or changes them
// lives here, so that tables can check it. Operations that speak return what to announce, in
// order (always at high priority, for the application), and leave posting it to the view.
// Main thread, like the editor.
struct ImageEditorState {
    using Announcements = std::vector<QString>;
    enum class Field { x, y, width, height };

    ImageEditorState(ScreenshotItem item, bool detectWindow, bool includesShadow);

    // The record as it was when the editor opened.
    ScreenshotItem item;
    // Opened by Extract Window…: the editor looks for windows.
    bool detectWindow = false;
    // The decoded screenshot's pixel size, once it is loaded; the view keeps the pixels.
    std::optional<QSize> imageSize;
    QRectF selection;
    std::vector<WindowCandidate> candidates;
    std::optional<QUuid> selectedCandidate;
    bool includesShadow = false;
    // The margins by which the selection is grown for the shadow now.
    std::optional<WindowShadowMargin> appliedShadow;
    bool loading = true;
    // A note that takes the detection message's place.
    std::optional<QString> message;
    std::optional<WindowDetection> detection;
    std::optional<QString> error;
    bool isConfirmingReplace = false;
    // An action that writes or copies the crop runs on a worker; meanwhile every action waits.
    enum class Work { copying, saving, replacing };
    std::optional<Work> busy;
    // The file as it was when the image was decoded, and whether it has been seen to differ since:
    // a picture saved over it meanwhile must not be replaced by a crop of the old one.
    std::optional<FileStamp> decodedStamp;
    bool fileChanged = false;

    // ---- Derived values ---------------------------------------------------------------------

    // The chosen candidate's margins; zero margins with source none without one.
    WindowShadowMargin selectedShadow() const;
    std::optional<QString> shadowNote() const;
    // The include-shadow switch can be used: the chosen shadow has a positive margin.
    bool isShadowSwitchEnabled() const;
    // The record, as the list holds it now (null once it has left the list), is not yet Saved.
    bool canKeep(const ScreenshotItem* current) const;
    std::optional<QString> detectionMessage(bool canKeep) const;
    // The pixels the current selection would crop; none when it is no valid crop of the image.
    std::optional<QRect> cropArea() const;
    // The two action groups' conditions; the view adds the actions.
    std::pair<CropEditorAlternateActions, CropEditorConfirmActions> actionRows(bool canKeep,
                                                                               bool isSnapshotCurrent) const;

    // ---- The person's changes ---------------------------------------------------------------

    // The handler of a new `selectedCandidate` (the caller has stored it): moves the selection to
    // that window, with its shadow when the switch is on. Nothing for an id no candidate has.
    Announcements selectCandidate(const QUuid& id);
    // Adds the chosen shadow to the selection once; nothing when already added or there is none.
    Announcements applyShadow();
    void removeShadow();
    // The include-shadow switch's new value: grows or shrinks the selection by the shadow.
    Announcements includesShadowChanged(bool on);
    void selectWholeImage();
    // A side-panel field's entry: replaces that one component exactly as given. A value that is
    // not finite is no entry: nothing changes, and false says so.
    bool commitField(Field field, double value);
    void drag(const CropGeometry::Mapping& mapping, QPointF start, QPointF current);
    void nudge(CropGeometry::Arrow arrow, CropGeometry::NudgeModifiers modifiers);

    // ---- Loading and the actions' outcomes --------------------------------------------------

    // The decode ended: the whole image is selected; without a scan to come, loading ends.
    void imageLoaded(QSize size);
    // The decode or the scan failed, for the reason given; loading ends.
    void loadFailed(const QString& reason);
    // The scan's windows (largest first) become the candidates; the first is chosen.
    Announcements scanFinished(const std::vector<ImageOperations::DetectedWindow>& windows, bool canKeep);
    // Each outcome of an action ends what the last one said: a success takes down an earlier
    // error, a failure an earlier "copied" note, so the two never stand side by side.
    Announcements copied();
    void copyFailed(const QString& reason);
    void saveFailed(const QString& reason);
    enum class ReplaceFailure {
        // Nothing was changed, for the reason given.
        nothingChanged,
        // The new image could not be put in place and the original not back from the Trash
        // either, so the message says where it is rather than that nothing changed.
        originalInTrash,
        // The file was changed since the editor read it: it is left as it is, and Replace
        // Original stays off.
        fileChanged,
    };
    void replaceFailed(const QString& reason, ReplaceFailure failure = ReplaceFailure::nothingChanged);
    // The busy line's text while `busy`.
    static QString busyText(Work work);
    // What is said once the original has been replaced.
    static Announcements replaced();
};

} // namespace quillfern
