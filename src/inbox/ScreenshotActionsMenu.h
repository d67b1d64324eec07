#pragma once

#include "inbox/ChosenRecords.h"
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
    // Works on the chosen records as they are when it runs.
    std::function<void()> action;
};

// The commands that act on chosen Inbox screenshots, shown as the lower part of the Screenshot menu
// (for the selection) and as the list's context menu (for the rows it was opened on). The items
// are made afresh from the chosen records, the model's sets and states and the window's
// presentation each time; making them changes nothing. A command that can't apply is disabled, not
// hidden; only Delete Immediately… is left out while its preference is off, and Download where no
// probe can ever report a file kept by a cloud provider. Deciding an item asks the model only
// until the first record it applies to; the records an item acts on are gathered when it runs.
// Main thread.
class ScreenshotActionsMenu {
public:
    struct Context {
        AppModel* model = nullptr;
        // None: no Inbox window in front, and every item is disabled.
        std::shared_ptr<InboxPresentation> presentation;
        InboxServices services;
    };

    // How much of the items to decide. `keyed`: only the items with a key, each at the cost of one
    // record at most; the others come disabled without a look at the records, for a caller that
    // decides them again before they are shown.
    enum class Extent { whole, keyed };

    // What decides the items acting on several records: each takes the model and one chosen record.
    static bool isReachable(const AppModel& model, const ScreenshotItem& item);
    // Reachable, and not on its way to the Trash: it can take a decision, a new name or a new image.
    static bool isDecidable(const AppModel& model, const ScreenshotItem& item);
    static bool isKeepable(const AppModel& model, const ScreenshotItem& item);
    static bool isTemporaryCandidate(const AppModel& model, const ScreenshotItem& item);
    static bool isRenamable(const AppModel& model, const ScreenshotItem& item);
    static bool isReadable(const AppModel& model, const ScreenshotItem& item);
    static bool isDownloadable(const AppModel& model, const ScreenshotItem& item);

    static std::vector<ScreenshotAction> actions(const ChosenRecords& chosen, const Context& context,
                                                 Extent extent = Extent::whole);

    // "Analyze Again" with its symbol once a description or a failure is stored, else "Analyze".
    static ScreenshotAction analyzeMenuButton(const std::optional<ScreenshotItem>& item, std::function<void()> action);

    // Fills a context menu with the items; their keys are shown beside their titles.
    static void populate(QMenu* menu, const std::vector<ScreenshotAction>& actions);
};

} // namespace quillfern
