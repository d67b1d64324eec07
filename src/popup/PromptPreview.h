#pragma once

#include "imaging/PromptPreviewTransfer.h"
#include "imaging/ThumbnailLoader.h"
#include "model/PromptWindowExtraction.h"
#include "platform/Appearance.h"
#include "platform/Task.h"
#include "popup/PromptPreviewLayout.h"
#include "records/ScreenshotItem.h"

#include <QPoint>
#include <QWidget>

#include <optional>

namespace quillfern {

class BackgroundRunner;
class MainLoop;
class PromptPreviewActions;
class PromptPreviewNoticeView;
class ScreenshotThumbnail;

// What a drag or Share hands over for `transfer`, made off the main thread: none when it cannot be
// made or names a file that is not there. Blocks while it reads.
std::optional<PromptPreviewTransfer::Payload> handOverPayload(const PromptPreviewTransfer& transfer);
// The same, made on `runner` in the line of the file's volume: a share whose server stopped
// answering holds the few workers of its line, never the others. Main thread.
Task<std::optional<PromptPreviewTransfer::Payload>> handOverInLine(BackgroundRunner& runner,
                                                                   PromptPreviewTransfer transfer);

// The screenshot in the popup's card, 408 wide and as tall as the card says: the picture (or only
// the extracted window), the round Copy Text, Share and Extract Window controls over its corner,
// and a brief notice near its lower edge. The picture is a drag source for what Share would send.
// It keeps no state: the card passes everything and hears the presses. Main thread.
class PromptPreview final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ScreenshotItem item;
        double height = kDefaultPreviewHeight;
        std::optional<QSize> pixelSize;
        std::optional<PromptWindowExtraction::Phase> extraction;
        bool showsActions = true;
        bool hasImageData = true;
        bool isCopyingText = false;
        std::optional<QString> notice;
        // The filename field's text: it names what a drag or Share hands over.
        QString shownName;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // Pictures load through `runner`; drags make their payload there first. `isDataless` tells the
    // picture which files are held elsewhere.
    PromptPreview(BackgroundRunner& runner, MainLoop& loop, ThumbnailLoader::DatalessProbe isDataless,
                  QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    void setAppearance(Appearance appearance);
    // Off: the preview keeps the picture's place but never loads it (a card that only measures).
    void setLoadsPicture(bool loads) { loadsPicture_ = loads; }

    // What a drag of the picture or a Share hands over.
    PromptPreviewTransfer transfer() const;
    // Where the picture and the overlays go in a box of the preview's size.
    PromptPreviewLayout previewLayout() const;

    PromptPreviewActions* actions() const { return actions_; }
    PromptPreviewNoticeView* noticeView() const { return notice_; }
    // None until the preview is first shown.
    ScreenshotThumbnail* thumbnail() const { return thumbnail_; }

    QSize sizeHint() const override;

signals:
    void copyTextPressed();
    void sharePressed();
    void extractWindowRequested(bool on);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void placeOverlays();
    void startDrag();
    QString pictureLabel() const;
    QString pictureHint() const;

    BackgroundRunner& runner_;
    MainLoop& loop_;
    ThumbnailLoader::DatalessProbe isDataless_;
    Inputs inputs_;
    ScreenshotThumbnail* thumbnail_ = nullptr;
    PromptPreviewActions* actions_;
    PromptPreviewNoticeView* notice_;
    std::optional<QPoint> pressedAt_;
    bool dragPending_ = false;
    bool loadsPicture_ = true;
};

} // namespace quillfern
