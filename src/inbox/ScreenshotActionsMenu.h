#pragma once

#include "inbox/InboxServices.h"
#include "records/ScreenshotItem.h"
#include "records/TemporaryDuration.h"

#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace quillfern {

class AppModel;
class InboxPresentation;

// One item of the screenshot actions: what it shows and what choosing it does.
struct ScreenshotAction {
    enum class Kind {
        separator,
        keep,
        markTemporary, // a submenu of the seven durations
        rename,
        useSuggestedName,
        moveAndRename,
        quickLook,
        showInFileManager,
        download,
        showOriginal,
        copyScreenshot,
        share,
        extractText,
        extractWindow,
        crop,
        analyze,
        removeFromInbox,
        moveToTrash,
        deleteImmediately,
    };

    Kind kind = Kind::separator;
    QString title;
    QString symbol; // empty: no icon
    QKeySequence key;
    bool enabled = false;
    QString tooltip;
    bool destructive = false;
    // For the items of the Mark Temporary submenu.
    std::optional<TemporaryDuration> duration;
    std::vector<ScreenshotAction> submenu;
    // Works on the records captured when the items were made; does nothing when disabled.
    std::function<void()> action;
};

// The commands that act on chosen Inbox screenshots, shown as the lower part of the Screenshot menu
// (for the selection) and as the list's context menu (for the rows it was opened on). The items
// are made afresh from the records, the model's sets and states and the window's presentation
// each time; making them changes nothing. A command that can't apply is disabled, not hidden;
// only Delete Immediately… is left out while its preference is off, and Download where no probe
// can ever report a file kept by a cloud provider. Main thread.
class ScreenshotActionsMenu {
public:
    struct Context {
        AppModel* model = nullptr;
        // None: no Inbox window in front, and every item is disabled.
        std::shared_ptr<InboxPresentation> presentation;
        InboxServices services;
    };

    // The records each command applies to, in the order given.
    struct Targets {
        std::vector<ScreenshotItem> targetItems;
        std::optional<ScreenshotItem> singleItem;
        bool singleIsUnavailable = true;
        bool singleIsReadable = false;
        std::vector<ScreenshotItem> keepableItems;
        std::vector<ScreenshotItem> temporaryCandidates;
        std::vector<ScreenshotItem> renamableItems;
        std::vector<ScreenshotItem> shareableItems;
        std::vector<ScreenshotItem> readableItems;
        std::vector<ScreenshotItem> downloadableItems;
        bool canAnalyze = false;
    };

    static Targets targets(const std::vector<ScreenshotItem>& items, const AppModel& model, bool hasPresentation);
    static std::vector<ScreenshotAction> actions(const std::vector<ScreenshotItem>& items, const Context& context);

    // "Analyze Again" with its symbol once a description or a failure is stored, else "Analyze".
    static ScreenshotAction analyzeMenuButton(const std::optional<ScreenshotItem>& item, std::function<void()> action);

    // Fills a context menu with the items; their keys are shown beside their titles.
    static void populate(QMenu* menu, const std::vector<ScreenshotAction>& actions);
};

} // namespace quillfern
