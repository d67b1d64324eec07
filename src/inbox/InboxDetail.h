#pragma once

#include "inbox/ContentUnavailableView.h"
#include "inbox/InboxServices.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace quillfern {

class AppModel;
class FolderSetupView;
class InboxBanners;
class InboxPresentation;
class ScreenshotDetailView;
class ScreenshotSelectionView;
class SelectionSummaryTracker;

// The right column of the Inbox: the notices pinned at the top, and below them the detail of the
// one selected screenshot, the summary of several, the first-run folder setup or a placeholder.
// Main thread.
class InboxDetail final : public QWidget {
    Q_OBJECT
public:
    enum class Content { selection, detail, folderSetup, noSelection, noScreenshots };

    // The first case that applies.
    static Content contentFor(bool hasSelectedItem, qsizetype selectedCount, bool hasWatchFolder, bool hasItems);

    InboxDetail(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxServices services,
                QWidget* parent = nullptr);

    // Shows what the model and the presentation call for now.
    void refresh();

    Content content() const { return content_; }
    InboxBanners* banners() const { return banners_; }
    ScreenshotDetailView* detailView() const;
    ScreenshotSelectionView* selectionView() const;
    ContentUnavailableView* placeholder() const;

private:
    void replaceBody(QWidget* body);
    // Shows `content` in `shown`, the placeholder the pane had, or in a new one.
    void showPlaceholder(const ContentUnavailableView::Content& content, ContentUnavailableView* shown);

    QPointer<AppModel> model_;
    std::shared_ptr<InboxPresentation> presentation_;
    InboxServices services_;
    InboxBanners* banners_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    SelectionSummaryTracker* selectionSummary_ = nullptr;
    Content content_ = Content::noScreenshots;
    bool built_ = false;
    QUuid detailID_;
};

} // namespace quillfern
