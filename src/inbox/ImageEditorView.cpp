#include "inbox/ImageEditorView.h"

#include "imaging/ImageOperations.h"
#include "popup/ActionButtonStyle.h"
#include "inbox/CropCandidateControls.h"
#include "inbox/CropCanvas.h"
#include "inbox/CropEditorAccessibility.h"
#include "inbox/CropEditorActionRow.h"
#include "inbox/CropEditorNote.h"
#include "platform/TextStyles.h"
#include "inbox/CropSidePanel.h"
#include "inbox/ImageEditorFailure.h"
#include "model/AppModel.h"
#include "platform/ClipboardRefusal.h"
#include "platform/FocusedButton.h"
#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "platform/Observable.h"
#include "platform/Pasteboard.h"
#include "services/AccessibilityAnnouncement.h"
#include "platform/PlainMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillfern {

namespace {

// How soon a file saved over by another program disables Replace Original while the editor is
// open: one stat on a worker each time.
constexpr Duration kFileRecheckInterval = std::chrono::seconds(2);

bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QString editorTitle(bool detectWindow)
{
    if (detectWindow) {
        //: Title of the crop editor opened by Extract Window….
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Extract Window"));
    }
    //: Title of the crop editor opened by Crop….
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Crop Screenshot"));
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Where the editor's reads of the screenshot's file wait: in the line of its volume, so that a
// share whose server stopped answering holds that line's few workers and leaves the others to
// the rest of the program. Main thread.
BackgroundRunner* editorFileLine(BackgroundRunner* runner, const QUrl& url)
{
    return &runner->forVolumeOf(url.isLocalFile() ? url.toLocalFile() : QString());
}

} // namespace

ImageEditorView::ImageEditorView(AppModel& model, ScreenshotItem item, bool detectWindow, Pasteboard& pasteboard,
                                 QWidget* parent)
    : QDialog(parent)
    , model_(&model)
    , loop_(model.runtime().loop)
    , runner_(model.runtime().runner)
    , scan_(model.dependencies().scanWindows)
    , pasteboard_(pasteboard)
    , state_(std::move(item), detectWindow, model.rememberedIncludesShadow())
{
    assertMainThread();
    setObjectName(QStringLiteral("imageEditor"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(editorTitle(detectWindow));
    setMinimumSize(kMinimumSize);
    resize(960, 680);
    build();
    // Return presses a focused button or check box, not Save as New Screenshot.
    focusedButtonTakesReturnInDialogs();

    // canKeep and isSnapshotCurrent follow the records; the rest is the editor's own.
    modelChanges_ = new RedrawCoalescer(*loop_, [this] { redraw(); }, this);
    modelChanges_->observe(&model);
    // Every way the dialog closes ends here: Cancel, Escape, the close button, the actions.
    connect(this, &QDialog::finished, this, &ImageEditorView::releaseItem);
    // Closed, it stops following the records: a redraw that the action's own change of the record
    // asked for would lay out, in the turn that ends the action, a window nobody sees again.
    connect(this, &QDialog::finished, this, [this] { delete std::exchange(modelChanges_, nullptr); });
    redraw();
}

ImageEditorView::~ImageEditorView()
{
    // The decode or scan may still run; its result finds no editor.
    for (const auto& task : {loadTask_, workTask_, checkTask_}) {
        if (task)
            task->cancel();
    }
    recheck_.cancel();
    // Destroyed without closing (its window went away, the program quits): the protection ends too.
    releaseItem();
    // A 6K screenshot's levels take hundreds of megabytes: they are given back on a worker, so
    // that the window's thread does not spend frames returning them. The canvas lets go first.
    if (canvas_)
        canvas_->setImage({});
    if (runner_ && !levels_.isNull())
        freeOnWorker(*runner_, std::exchange(levels_, CropImageLevels()));
}

QImage ImageEditorView::image() const
{
    return levels_.isNull() ? QImage() : levels_.full();
}

void ImageEditorView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // 1. The header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    title_ = new CropEditorHeading(windowTitle(), this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(TextStyles::font(TextStyles::Style::title2, title_->font(), true));
    //: Explanation under the crop editor’s title.
    auto* subtitle = plainLabel(localized(QT_TRANSLATE_NOOP("Quillfern", "Save the crop as a new screenshot, or replace the original. Drag on the image, use the arrow keys, or enter pixel bounds measured from the top-left corner.")), this);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    TextStyles::makeSecondary(*subtitle);
    header->addWidget(title_);
    header->addWidget(subtitle);
    column->addLayout(header);

    // 2. Loading.
    progressRow_ = new QWidget(this);
    progressRow_->setObjectName(QStringLiteral("progress"));
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(progressRow_);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    QString progressText;
    if (state_.detectWindow) {
        //: Progress line in the crop editor while Extract Window… decodes the screenshot and looks for windows.
        progressText = localized(QT_TRANSLATE_NOOP("Quillfern", "Finding possible windows…"));
    } else {
        //: Progress line in the crop editor while it decodes the screenshot.
        progressText = localized(QT_TRANSLATE_NOOP("Quillfern", "Loading image…"));
    }
    bar->setAccessibleName(progressText);
    progress->addWidget(bar);
    progress->addWidget(plainLabel(progressText, progressRow_), 1);
    column->addWidget(progressRow_);

    // While an action writes or copies the crop on a worker.
    busyRow_ = new QWidget(this);
    busyRow_->setObjectName(QStringLiteral("busy"));
    auto* busy = new QHBoxLayout(busyRow_);
    busy->setContentsMargins(0, 0, 0, 0);
    auto* busyBar = new QProgressBar(busyRow_);
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setFixedWidth(120);
    busyText_ = plainLabel(QString(), busyRow_);
    busy->addWidget(busyBar);
    busy->addWidget(busyText_, 1);
    busyRow_->setVisible(false);
    column->addWidget(busyRow_);

    // 3. The detection note.
    detectionNote_ = new CropEditorNote(this);
    detectionNote_->setObjectName(QStringLiteral("detectionNote"));
    column->addWidget(detectionNote_);

    // 4. The window candidates and the shadow note.
    candidateControls_ = new CropCandidateControls(this);
    connect(candidateControls_, &CropCandidateControls::candidateChosen, this, &ImageEditorView::chooseCandidate);
    connect(candidateControls_, &CropCandidateControls::includesShadowToggled, this,
            &ImageEditorView::includesShadowChanged);
    column->addWidget(candidateControls_);
    shadowNote_ = new CropEditorNote(this);
    shadowNote_->setObjectName(QStringLiteral("shadowNote"));
    shadowNote_->setSymbol(QStringLiteral("info.circle"), QPalette::PlaceholderText);
    shadowNote_->setSecondary(true);
    column->addWidget(shadowNote_);

    // 5. The canvas and the side panel.
    editorRow_ = new QWidget(this);
    editorRow_->setObjectName(QStringLiteral("editorRow"));
    auto* row = new QHBoxLayout(editorRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    canvas_ = new CropCanvas(editorRow_);
    sidePanel_ = new CropSidePanel(editorRow_);
    row->addWidget(canvas_, 1);
    row->addWidget(sidePanel_, 0, Qt::AlignTop);
    column->addWidget(editorRow_, 1);
    connect(canvas_, &CropCanvas::dragged, this, [this](QPointF start, QPointF current) {
        state_.drag(canvas_->mapping(), start, current);
        redraw();
    });
    connect(canvas_, &CropCanvas::nudgeRequested, this,
            [this](CropGeometry::Arrow arrow, CropGeometry::NudgeModifiers modifiers) {
                state_.nudge(arrow, modifiers);
                redraw();
            });
    connect(sidePanel_, &CropSidePanel::fieldCommitted, this, [this](ImageEditorState::Field field, double value) {
        state_.commitField(field, value);
        redraw();
    });
    connect(sidePanel_, &CropSidePanel::selectWholeImageRequested, this, &ImageEditorView::selectWholeImage);

    // 6. Replace Original can no longer act on the record.
    replaceNote_ = new CropEditorNote(this);
    replaceNote_->setObjectName(QStringLiteral("replaceNote"));
    replaceNote_->setSymbol(QStringLiteral("info.circle"), QPalette::PlaceholderText);
    replaceNote_->setSecondary(true);
    column->addWidget(replaceNote_);
    // Takes the room the canvas leaves while there is none, so that the error line and the
    // actions keep to the bottom and the notes to the top.
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // 7. The error line.
    errorLabel_ = new CropEditorNote(this);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    errorLabel_->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
    errorLabel_->setSelectable(true);
    column->addWidget(errorLabel_);

    // 8. The actions.
    actionRow_ = new CropEditorActionRow(this);
    column->addWidget(actionRow_);

    // Reading order; hidden controls are passed over. Each candidate form has its own pair.
    QWidget* order[] = {canvas_,
                        candidateControls_->picker(0),
                        candidateControls_->shadowSwitch(0),
                        candidateControls_->picker(1),
                        candidateControls_->shadowSwitch(1),
                        sidePanel_->field(ImageEditorState::Field::x),
                        sidePanel_->field(ImageEditorState::Field::y),
                        sidePanel_->field(ImageEditorState::Field::width),
                        sidePanel_->field(ImageEditorState::Field::height),
                        sidePanel_->selectWholeImageButton(),
                        actionRow_->keepButton(),
                        actionRow_->copyButton(),
                        actionRow_->replaceButton(),
                        actionRow_->cancelButton(),
                        actionRow_->saveButton()};
    for (std::size_t index = 1; index < std::size(order); ++index)
        setTabOrder(order[index - 1], order[index]);
}

void ImageEditorView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (loadTask_)
        return;
    loadTask_ = spawn(*loop_, loadAndScan(QPointer<ImageEditorView>(this), editorFileLine(runner_, state_.item.url),
                                          state_.item.url, state_.detectWindow, scan_));
}

Task<void> ImageEditorView::loadAndScan(QPointer<ImageEditorView> editor, BackgroundRunner* runner, QUrl url,
                                        bool detectWindow, WindowScanner scan)
{
    // The smaller copies are made with the decode, off the main thread. The file's stamp is read
    // on both sides of the decode: a file written meanwhile gave pixels of no one version.
    auto decode = [url](std::stop_token) {
        const QString path = url.toLocalFile();
        const std::optional<FileStamp> before = FileStamp::of(path);
        CropImageLevels decoded(ImageOperations::loadImage(url));
        const std::optional<FileStamp> after = FileStamp::of(path);
        return std::pair(std::move(decoded), before == after ? before : std::nullopt);
    };
    std::pair<CropImageLevels, std::optional<FileStamp>> levels;
    std::exception_ptr failure;
    try {
        std::pair<CropImageLevels, std::optional<FileStamp>> decoded = co_await inBackground(*runner, decode);
        levels = std::move(decoded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (loadEnded(editor, failure))
        co_return;
    editor->state_.decodedStamp = levels.second;
    editor->state_.fileChanged = !levels.second;
    editor->imageLoaded(std::move(levels.first));
    editor->scheduleFileRecheck();
    if (!detectWindow)
        co_return;

    // Only the window list is kept; the scan's own decode of the file is dropped on the worker.
    auto findWindows = [scan, url](std::stop_token stop) { return scan(url, stop).windows; };
    std::vector<ImageOperations::DetectedWindow> windows;
    try {
        std::vector<ImageOperations::DetectedWindow> found = co_await inBackground(*runner, findWindows);
        windows = std::move(found);
    } catch (...) {
        failure = std::current_exception();
    }
    if (loadEnded(editor, failure))
        co_return;
    const ImageEditorState::Announcements said = editor->state_.scanFinished(windows, editor->canKeep());
    editor->redraw();
    editor->announce(said);
}

bool ImageEditorView::loadEnded(const QPointer<ImageEditorView>& editor, const std::exception_ptr& failure)
{
    // Closed meanwhile: the result goes nowhere, and nothing is said.
    if (!editor)
        return true;
    if (!failure)
        return false;
    editor->state_.loadFailed(imageEditorFailureReason(failure));
    editor->redraw();
    return true;
}

void ImageEditorView::imageLoaded(CropImageLevels levels)
{
    levels_ = std::move(levels);
    state_.imageLoaded(levels_.size());
    canvas_->setImage(levels_);
    redraw();
    // The arrow keys work as soon as the image is there.
    canvas_->setFocus(Qt::OtherFocusReason);
}

void ImageEditorView::announce(const ImageEditorState::Announcements& announcements)
{
    for (const QString& text : announcements)
        postAccessibilityAnnouncement(text, AnnouncementPriority::high);
}

void ImageEditorView::chooseCandidate(const QUuid& id)
{
    if (state_.selectedCandidate == id)
        return;
    state_.selectedCandidate = id;
    const auto said = state_.selectCandidate(id);
    redraw();
    announce(said);
}

void ImageEditorView::includesShadowChanged(bool on)
{
    // The choice is the model's, for the next editor and for the popup's Extract Window.
    if (model_)
        model_->setRememberedIncludesShadow(on);
    const auto said = state_.includesShadowChanged(on);
    redraw();
    announce(said);
}

void ImageEditorView::selectWholeImage()
{
    state_.selectWholeImage();
    redraw();
}

void ImageEditorView::copyCroppedImage()
{
    if (!hasImage() || state_.busy)
        return;
    startWork(ImageEditorState::Work::copying,
              copying(QPointer<ImageEditorView>(this), runner_, levels_.full(), state_.selection));
}

Task<void> ImageEditorView::copying(QPointer<ImageEditorView> editor, BackgroundRunner* runner, QImage image, QRectF crop)
{
    auto encode = [image = std::move(image), crop](std::stop_token) {
        return ImageOperations::encode(ImageOperations::crop(image, crop), QStringLiteral("image/png"));
    };
    QByteArray png;
    std::exception_ptr failure;
    try {
        QByteArray encoded = co_await inBackground(*runner, encode);
        png = std::move(encoded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!editor)
        co_return;
    editor->state_.busy.reset();
    if (failure) {
        editor->state_.copyFailed(imageEditorFailureReason(failure));
        editor->redraw();
        co_return;
    }
    // Each write replaces what the clipboard held, so nothing is cleared before the image exists,
    // and a refused write leaves the clipboard as the other program left it.
    if (!editor->pasteboard_.writePng(png)) {
        editor->state_.copyFailed(clipboardRefusal(ClipboardContent::image));
        editor->redraw();
        co_return;
    }
    const auto said = editor->state_.copied();
    editor->redraw();
    editor->announce(said);
}

void ImageEditorView::startWork(ImageEditorState::Work work, Task<void> task)
{
    state_.busy = work;
    redraw();
    if (work == ImageEditorState::Work::copying)
        workTask_ = spawn(*loop_, std::move(task));
    else
        workTask_ = spawn(*loop_, writing(QPointer<ImageEditorView>(this), std::move(task), work));
}

Task<void> ImageEditorView::writing(QPointer<ImageEditorView> editor, Task<void> write, ImageEditorState::Work work)
{
    std::exception_ptr failure;
    try {
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!editor)
        co_return;
    editor->state_.busy.reset();
    const bool replacing = work == ImageEditorState::Work::replacing;
    if (failure) {
        // The editor stays open with the reason; a replacement may have failed on a changed file.
        const QString reason = imageEditorFailureReason(failure);
        if (replacing) {
            editor->state_.replaceFailed(reason, replaceFailureOf(failure));
            editor->checkFile();
        } else {
            editor->state_.saveFailed(reason);
        }
        editor->redraw();
        co_return;
    }
    if (replacing)
        editor->announce(ImageEditorState::replaced());
    editor->accept();
}

void ImageEditorView::checkFile()
{
    if (!state_.decodedStamp || state_.fileChanged || checkTask_)
        return;
    checkTask_ = spawn(*loop_, checkingFile(QPointer<ImageEditorView>(this), editorFileLine(runner_, state_.item.url),
                                            state_.item.url));
}

Task<void> ImageEditorView::checkingFile(QPointer<ImageEditorView> editor, BackgroundRunner* runner, QUrl url)
{
    auto read = [url](std::stop_token) { return FileStamp::of(url.toLocalFile()); };
    std::optional<FileStamp> now = co_await inBackground(*runner, read);
    if (!editor)
        co_return;
    editor->checkTask_.reset();
    if (now != editor->state_.decodedStamp) {
        editor->state_.fileChanged = true;
        editor->redraw();
        co_return;
    }
    editor->scheduleFileRecheck();
}

void ImageEditorView::scheduleFileRecheck()
{
    recheck_.cancel();
    recheck_ = loop_->after(kFileRecheckInterval, [editor = QPointer<ImageEditorView>(this)] {
        if (editor && editor->isVisible())
            editor->checkFile();
    });
}

bool ImageEditorView::event(QEvent* event)
{
    // Back from another program, which may have saved over the screenshot.
    if (event->type() == QEvent::WindowActivate)
        checkFile();
    return QDialog::event(event);
}

void ImageEditorView::askToReplace()
{
    if (confirmation_ || !hasImage())
        return;
    state_.isConfirmingReplace = true;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("replaceConfirmation"));
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    //: Title of the confirmation shown after choosing Replace Original… in the crop editor.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Replace the Original Screenshot?"));
    box->setWindowTitle(title);
    //: Message of the confirmation shown after choosing Replace Original… in the crop editor. %@ is the original screenshot’s file name, with its extension. Use the standard Finder name for Trash.
    const QString message = localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” moves to Trash, and the cropped image takes its name. You can put the original back from Trash in Finder."), {state_.item.url.fileName()});
    // The file's name is data: quotes, markup or "%1" in it are shown as they are.
    setPlainTexts(*box, title, message);
    //: Destructive button in the confirmation shown after choosing Replace Original… in the crop editor. It moves the original to Trash and saves the cropped image under the original’s name. Title case.
    QPushButton* replace = box->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Replace Original")), QMessageBox::DestructiveRole);
    replace->setObjectName(QStringLiteral("confirmReplace"));
    applyActionButtonStyle(replace, ActionButtonStyle::destructive);
    //: Button in the confirmation shown after choosing Replace Original… in the crop editor that closes it and changes nothing.
    QPushButton* cancel = box->addButton(localized(QT_TRANSLATE_NOOP("Quillfern", "Cancel")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelReplace"));
    // "Replace the Original Screenshot?" is longer than the question's text is wide.
    keepWholeTitle(*box);
    // Return and Escape both leave the original alone.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    confirmation_ = box;
    connect(box, &QDialog::finished, this, [this, box, replace] {
        const bool confirmed = box->clickedButton() == replace;
        confirmation_ = nullptr;
        box->deleteLater();
        state_.isConfirmingReplace = false;
        if (confirmed)
            replaceOriginal();
        redraw();
    });
    box->open();
}

void ImageEditorView::releaseItem()
{
    if (released_)
        return;
    released_ = true;
    endProtection();
    emit itemReleased(state_.item.id);
}

void ImageEditorView::keyPressEvent(QKeyEvent* event)
{
    // Return in a bounds field enters the number (the field has committed it) and nothing else;
    // a focused window picker keeps Return to itself, open or closed. The dialog would otherwise
    // also press Save as New Screenshot.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (sidePanel_->isField(focusWidget()) || focusedControlHoldsKeys(this))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ImageEditorView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (hasImage())
        updatePreview();
}

void ImageEditorView::redraw()
{
    const bool keep = canKeep();
    const std::optional<bool> current = isSnapshotCurrent();

    progressRow_->setVisible(state_.loading);
    busyRow_->setVisible(state_.busy.has_value());
    if (state_.busy)
        busyText_->setText(ImageEditorState::busyText(*state_.busy));

    const std::optional<QString> note = state_.detectionMessage(keep);
    detectionNote_->setVisible(note.has_value());
    if (note) {
        const bool noneFound = state_.detection == WindowDetection::noneFound;
        detectionNote_->setSymbol(noneFound ? QStringLiteral("rectangle.dashed") : QStringLiteral("info.circle"),
                                  noneFound ? QPalette::WindowText : QPalette::PlaceholderText);
        detectionNote_->setSecondary(!noneFound);
        detectionNote_->setText(*note);
    }

    const bool hasCandidates = !state_.candidates.empty();
    candidateControls_->setVisible(hasCandidates);
    if (hasCandidates) {
        candidateControls_->showCandidates(state_.candidates, state_.selectedCandidate, state_.includesShadow,
                                 state_.isShadowSwitchEnabled());
    }
    const std::optional<QString> shadow = hasCandidates ? state_.shadowNote() : std::nullopt;
    shadowNote_->setVisible(shadow.has_value());
    if (shadow)
        shadowNote_->setText(*shadow);

    editorRow_->setVisible(hasImage());
    if (hasImage()) {
        canvas_->setSelection(state_.selection);
        sidePanel_->showSelection(state_.selection);
        updatePreview();
    }
    replaceNote_->setVisible(hasImage() && current == false);
    if (current == false) {
        // Still the record's own file at its place, but not the image the editor shows: it was
        // saved over, which is not what the person did by moving or renaming it.
        const bool changedInPlace = state_.fileChanged && model_ && model_->isSnapshotCurrent(state_.item);
        replaceNote_->setText(changedInPlace
            //: Note in the crop editor when the screenshot’s file was saved over (changed in place) since the editor opened, so Replace Original… is unavailable.
            ? localized(QT_TRANSLATE_NOOP("Quillfern", "Replace Original isn’t available: this screenshot’s file was changed since the editor opened. Save the crop as a new screenshot instead."))
            //: Note in the crop editor when the screenshot’s file changed since the editor opened, so Replace Original… is unavailable.
            : localized(QT_TRANSLATE_NOOP("Quillfern", "Replace Original isn’t available: this screenshot’s file has moved, been renamed, or left the Inbox. Save the crop as a new screenshot instead.")));
    }

    errorLabel_->setVisible(state_.error.has_value());
    if (state_.error)
        errorLabel_->setText(*state_.error);

    auto [alternate, confirm] = state_.actionRows(keep, current.value_or(false));
    alternate.onKeep = [this] { keepFullScreenshot(); };
    alternate.onCopy = [this] { copyCroppedImage(); };
    confirm.onReplace = [this] { askToReplace(); };
    confirm.onCancel = [this] { reject(); };
    confirm.onSave = [this] { saveAsNew(); };
    actionRow_->showActions(alternate, confirm);
    // Keep and Cancel too: the crop is being written or copied.
    actionRow_->setEnabled(!state_.busy);
    fitMinimumToContent();
}

void ImageEditorView::fitMinimumToContent()
{
    // Every note the editor shows takes the height it needs at the narrowest width the window can
    // have (wider, they need less): the window's minimum grows with them, so that at its minimum
    // no note is drawn over the canvas.
    QLayout* column = layout();
    const QMargins margins = column->contentsMargins();
    const int width = kMinimumSize.width() - margins.left() - margins.right();
    int height = margins.top() + margins.bottom();
    int shown = 0;
    for (int index = 0; index < column->count(); ++index) {
        QLayoutItem* item = column->itemAt(index);
        if (item->isEmpty())
            continue;
        const int minimum = item->minimumSize().height();
        height += item->hasHeightForWidth() ? std::max(minimum, item->heightForWidth(width)) : minimum;
        ++shown;
    }
    height += std::max(0, shown - 1) * column->spacing();
    setMinimumSize(kMinimumSize.width(), std::max(kMinimumSize.height(), height));
}

void ImageEditorView::updatePreview()
{
    // Made once per selection (and room), from the smallest copy that fills it; a redraw for any
    // other reason reuses it.
    const QSize box = sidePanel_->previewBox();
    if (previewFor_ && sameRect(previewFor_->first, state_.selection) && previewFor_->second == box)
        return;
    previewFor_ = std::make_pair(state_.selection, box);
    const std::optional<QRect> area = state_.cropArea();
    if (!area) {
        sidePanel_->showNoPreview();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QImage preview = levels_.scaledArea(*area, fittedSize(area->size(), box * ratio));
    preview.setDevicePixelRatio(ratio);
    sidePanel_->showPreview(preview, area->size());
}

} // namespace quillfern
