#pragma once

#include "inbox/InboxServices.h"
#include "inbox/ScreenshotActionsMenu.h"
#include "services/HotKeyShortcut.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quillfern {

class AppModel;
class InboxPresentation;
class RedrawCoalescer;

// The Inbox's commands in a menu bar: the Edit menu (Cut, Copy, Paste and Select All on the
// focused widget, then Find) and the "Screenshot" menu (Review Screenshot, then the actions for
// the selected screenshots). The actions are kept, so their keys work with the menus closed: the
// enabled states of those with keys follow every change of the model and the presentation, at the
// cost of one record each; the rest are decided when the menu is about to show (or changes while
// it shows), since that may look at every selected record. Each takes its records when it is
// triggered. Edit's items carry no keys of their own: Ctrl+C belongs to Copy Screenshot, and text
// fields keep theirs. The items are made on the turn after install(), so a window's first paint
// shows the menus' titles alone, or sooner when a menu shows or an item is asked for. Main thread.
class ScreenshotCommands final : public QObject {
    Q_OBJECT
public:
    // `presentation` gives the presentation of the Inbox window in front, or none.
    ScreenshotCommands(AppModel& model, std::function<std::shared_ptr<InboxPresentation>()> presentation,
                       InboxServices services, QObject* parent = nullptr);
    ~ScreenshotCommands() override;

    // Adds the Edit and Screenshot menus to `bar`; their shortcuts act in `window`.
    void install(QMenuBar* bar, QWidget* window);
    // Sets titles, keys and enabled states from the current values: of every item while the menu
    // shows, else of the items with keys.
    void refresh();

    // The menus, their items made by the turn after install() or when first shown.
    QMenu* editMenu() const { return editMenu_; }
    QMenu* screenshotMenu() const { return screenshotMenu_; }
    // Each makes the menus' items first if they are not made yet.
    QAction* findAction();
    QAction* reviewAction();
    QAction* action(ScreenshotAction::Kind kind);

    // A screenshot waits in the popup, or some pending record is reachable.
    static bool hasScreenshotToReview(const AppModel& model);
    // The review shortcut as a menu key, or none when it has none or its key has no key equivalent.
    static std::optional<QKeySequence> reviewKeyboardShortcut(const std::optional<HotKeyShortcut>& shortcut);
    // The key of a key code (a Qt::Key), or none: function keys, named keys, else the one character
    // the keyboard layout types for it.
    static std::optional<int> reviewKeyEquivalent(std::uint32_t keyCode, std::uint64_t modifiers);

private:
    // Makes the menus' items, once.
    void build();
    void buildItems();
    ChosenRecords currentChosen(const std::shared_ptr<InboxPresentation>& presentation) const;
    std::vector<ScreenshotAction> currentActions(ScreenshotActionsMenu::Extent extent) const;
    bool isMenuShown() const;
    // `whole`: every item, for a menu that shows or is about to.
    void refreshItems(bool whole);
    void trigger(ScreenshotAction::Kind kind, std::optional<TemporaryDuration> duration);
    void refreshEditMenu();

    QPointer<AppModel> model_;
    std::function<std::shared_ptr<InboxPresentation>()> presentation_;
    InboxServices services_;
    RedrawCoalescer* coalescer_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* screenshotMenu_ = nullptr;
    QMenu* temporaryMenu_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* selectAll_ = nullptr;
    QAction* find_ = nullptr;
    QAction* review_ = nullptr;
    QHash<int, QAction*> actions_;
    QHash<int, QAction*> durations_;
    QPointer<InboxPresentation> observedPresentation_;
    QPointer<QWidget> window_;
    bool built_ = false;
};

} // namespace quillfern
