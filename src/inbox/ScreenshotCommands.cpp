/*
 * Builds the Edit and Screenshot menus for the Inbox window and keeps their items in step with the
 * model and the front presentation. The constructor makes the two menus empty and hooks their
 * aboutToShow signals and focus changes. build() fills them once: on the posted turn after
 * install(), or sooner when a menu shows or an accessor asks. Each refresh asks
 * ScreenshotActionsMenu::actions for the current items and copies their titles, enabled states,
 * keys and icons onto kept QActions, indexed by Kind. Triggering an item computes the actions
 * again over the present selection and runs the matching one, so nothing left from the last redraw
 * runs.
 */
#include "inbox/ScreenshotCommands.h"

#include "inbox/InboxPresentation.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/Observable.h"
#include "platform/SymbolIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QWidget>

namespace quillfern {
namespace {

using Kind = ScreenshotAction::Kind;

// The order of the kept actions in the Screenshot menu, separators where the actions have theirs.
constexpr Kind kMenuOrder[] = {
    Kind::keep,         Kind::markTemporary, Kind::rename,    Kind::useSuggestedName, Kind::moveAndRename,
    Kind::separator,    Kind::quickLook,     Kind::showInFileManager, Kind::download, Kind::showOriginal,
    Kind::separator,    Kind::copyScreenshot, Kind::share,    Kind::separator,        Kind::extractText,
    Kind::extractWindow, Kind::crop,         Kind::analyze,   Kind::separator,        Kind::removeFromInbox,
    Kind::moveToTrash,  Kind::deleteImmediately,
};

// Calls a slot of the focused widget by name, when it has one.
bool invokeOnFocus(const char* slot)
{
    // The slot is looked up as a no-argument method on the focused widget's meta-object before it
    // is invoked, so a widget without it gets no call and the item does nothing.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") < 0)
        return false;
    return QMetaObject::invokeMethod(focus, slot);
}

// The same lookup without the call; refreshEditMenu uses it so an Edit item is enabled only when
// the focused widget can carry it out.
bool focusHas(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0;
}

} // namespace

ScreenshotCommands::ScreenshotCommands(AppModel& model, std::function<std::shared_ptr<InboxPresentation>()> presentation,
                                       InboxServices services, QObject* parent)
    : QObject(parent)
    , model_(&model)
    , presentation_(std::move(presentation))
    , services_(std::move(services))
{
    // The coalescer starts with the model alone; refreshItems adds each front presentation as it
    // appears, so changes in either end in one refresh().
    coalescer_ = new RedrawCoalescer(*model.runtime().loop, [this] { refresh(); }, this);
    coalescer_->observe(&model);

    //: Title of the Edit menu.
    editMenu_ = new QMenu(localized(QT_TRANSLATE_NOOP("Quillfern", "Edit")));
    editMenu_->setObjectName(QStringLiteral("editMenu"));
    //: Title of the menu of commands on screenshots.
    screenshotMenu_ = new QMenu(localized(QT_TRANSLATE_NOOP("Quillfern", "Screenshot")));
    screenshotMenu_->setObjectName(QStringLiteral("screenshotMenu"));
    screenshotMenu_->setToolTipsVisible(true);
    // build() must come first, because both refresh calls touch items that don't exist until then;
    // the Screenshot menu decides every item because it is about to be seen.
    connect(editMenu_, &QMenu::aboutToShow, this, [this] {
        build();
        refreshEditMenu();
    });
    connect(screenshotMenu_, &QMenu::aboutToShow, this, [this] {
        build();
        refreshItems(true);
    });
    // Before build() the Edit items are null, so a focus change that early is skipped; the build
    // sets them itself.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (built_)
            refreshEditMenu();
    });
}

void ScreenshotCommands::build()
{
    if (built_)
        return;
    // The flag is set before the items are made, so a build() reached again while they are being
    // made returns at once.
    built_ = true;
    buildItems();
}

void ScreenshotCommands::buildItems()
{
    //: Edit menu item.
    cut_ = editMenu_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Cut")), [] { invokeOnFocus("cut"); });
    //: Edit menu item.
    copy_ = editMenu_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Copy")), [] { invokeOnFocus("copy"); });
    //: Edit menu item.
    paste_ = editMenu_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Paste")), [] { invokeOnFocus("paste"); });
    //: Edit menu item.
    selectAll_ = editMenu_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Select All")), [] { invokeOnFocus("selectAll"); });
    editMenu_->addSeparator();
    //: Edit menu item that moves the keyboard to the Inbox’s search field.
    find_ = editMenu_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Find")));
    find_->setObjectName(QStringLiteral("findAction"));
    find_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(find_, &QAction::triggered, this, [this] {
        // Each press raises the front presentation's find counter by one; with no Inbox window in
        // front, or a modal shown on it, the press does nothing.
        const auto front = presentation_ ? presentation_() : nullptr;
        if (front && !front->isPresentingModal())
            front->setFindRequest(front->findRequest() + 1);
    });

    //: Screenshot menu item that brings up the popup for the oldest screenshot waiting for a decision.
    review_ = screenshotMenu_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Review Screenshot")));
    review_->setObjectName(QStringLiteral("reviewAction"));
    review_->setIcon(SymbolIcon(QStringLiteral("text.below.photo")).icon(nullptr));
    connect(review_, &QAction::triggered, this, [this] {
        // Checked again when triggered, because the queue may have emptied since the item's
        // enabled state was last set.
        if (model_ && hasScreenshotToReview(*model_))
            model_->reviewScreenshot();
    });
    screenshotMenu_->addSeparator();
    // Walks kMenuOrder. A separator adds a menu separator and no entry; every other kind gets one
    // QAction in actions_, under its enum value, with its title left empty for refreshItems to
    // set.
    for (const Kind kind : kMenuOrder) {
        if (kind == Kind::separator) {
            screenshotMenu_->addSeparator();
            continue;
        }
        QAction* entry = nullptr;
        if (kind == Kind::markTemporary) {
            temporaryMenu_ = screenshotMenu_->addMenu(QString());
            entry = temporaryMenu_->menuAction();
            // Mark Temporary becomes a submenu with one item for each duration in
            // kAllTemporaryDurations, kept in durations_ under the duration's value; each item
            // triggers markTemporary with its own duration.
            for (const TemporaryDuration duration : kAllTemporaryDurations) {
                QAction* choice = temporaryMenu_->addAction(title(duration));
                connect(choice, &QAction::triggered, this, [this, duration] { trigger(Kind::markTemporary, duration); });
                durations_.insert(static_cast<int>(duration), choice);
            }
        } else {
            entry = screenshotMenu_->addAction(QString());
            connect(entry, &QAction::triggered, this, [this, kind] { trigger(kind, std::nullopt); });
        }
        // Names come from the enum value: keep, second in the enum after separator, gets
        // "action-1".
        entry->setObjectName(QStringLiteral("action-%1").arg(static_cast<int>(kind)));
        actions_.insert(static_cast<int>(kind), entry);
    }
    // If install() has already run, the kept actions join the window now, so their keys work with
    // the menus closed; install() covers the other order.
    if (window_) {
        window_->addAction(find_);
        window_->addAction(review_);
        for (QAction* entry : std::as_const(actions_))
            window_->addAction(entry);
    }
    // Every item once, so each has its title before the menu first shows.
    refreshItems(true);
}

ScreenshotCommands::~ScreenshotCommands()
{
    // The menus were made without a parent, so they are deleted here, together with the actions
    // they own.
    delete editMenu_;
    delete screenshotMenu_;
}

void ScreenshotCommands::install(QMenuBar* bar, QWidget* window)
{
    bar->addMenu(editMenu_);
    bar->addMenu(screenshotMenu_);
    // Kept actions act from the window with their menus closed.
    window_ = window;
    // Already built: the actions join the window at once. Otherwise the build is posted, and the
    // QPointer skips it if this object is gone by then.
    if (built_) {
        window->addAction(find_);
        window->addAction(review_);
        for (QAction* entry : std::as_const(actions_))
            window->addAction(entry);
        return;
    }
    // The menus' items, and the keys they carry, are made on the turn after the window's: its
    // first paint shows the menus' titles alone. A menu opened or asked for sooner makes them then.
    model_->runtime().loop->post([self = QPointer<ScreenshotCommands>(this)] {
        if (self)
            self->build();
    });
}

ChosenRecords ScreenshotCommands::currentChosen(const std::shared_ptr<InboxPresentation>& presentation) const
{
    // With no model, no Inbox window in front or a modal shown on it, the selection counts as
    // empty.
    if (!model_ || !presentation || presentation->isPresentingModal())
        return {};
    return ChosenRecords(*model_, model_->selectedItemIDs());
}

std::vector<ScreenshotAction> ScreenshotCommands::currentActions(ScreenshotActionsMenu::Extent extent) const
{
    if (!model_)
        return {};
    // The presentation getter may be empty, which counts as no window in front.
    const auto presentation = presentation_ ? presentation_() : nullptr;
    return ScreenshotActionsMenu::actions(currentChosen(presentation),
                                          ScreenshotActionsMenu::Context{model_.data(), presentation, services_}, extent);
}

bool ScreenshotCommands::isMenuShown() const
{
    if (!built_)
        return false;
    // The submenu counts as shown, so a change while only Mark Temporary's list is open still
    // decides every item.
    return screenshotMenu_->isVisible() || (temporaryMenu_ && temporaryMenu_->isVisible());
}

QAction* ScreenshotCommands::findAction()
{
    // Each accessor builds first, so a caller never gets a null action; action() still returns
    // null for a kind with no entry, such as separator.
    build();
    return find_;
}

QAction* ScreenshotCommands::reviewAction()
{
    build();
    return review_;
}

QAction* ScreenshotCommands::action(Kind kind)
{
    build();
    return actions_.value(static_cast<int>(kind));
}

// Only the first action of the kind counts. Without a duration it runs when enabled; with one,
// only the submenu choice with that duration runs, and only when enabled. A kind left out of the
// current list does nothing.
void ScreenshotCommands::trigger(Kind kind, std::optional<TemporaryDuration> duration)
{
    // The records are the selection as it is now, whatever the menu showed when it was last drawn.
    for (const ScreenshotAction& action : currentActions(ScreenshotActionsMenu::Extent::whole)) {
        if (action.kind != kind)
            continue;
        if (!duration) {
            if (action.enabled && action.action)
                action.action();
            return;
        }
        for (const ScreenshotAction& choice : action.submenu) {
            if (choice.duration == duration && choice.enabled && choice.action)
                choice.action();
        }
        return;
    }
}

void ScreenshotCommands::refresh()
{
    // Items not made yet are made with the values of the moment.
    if (!built_)
        return;
    // Keyed items only while the menu is closed, so a change costs at most one record for each
    // keyed item.
    refreshItems(isMenuShown());
}

void ScreenshotCommands::refreshItems(bool whole)
{
    if (!model_)
        return;
    const auto presentation = presentation_ ? presentation_() : nullptr;
    // Compared by address, so each new front presentation is added to the coalescer once, when it
    // first appears.
    if (presentation.get() != observedPresentation_.data()) {
        observedPresentation_ = presentation.get();
        if (presentation)
            coalescer_->observe(presentation.get());
    }
    find_->setEnabled(presentation && !presentation->isPresentingModal());
    review_->setEnabled(hasScreenshotToReview(*model_));
    // No hot key, or one with no key equivalent, gives an empty sequence, which clears a key set
    // before.
    review_->setShortcut(reviewKeyboardShortcut(model_->hotKeyShortcut()).value_or(QKeySequence()));

    // A key acts with the menu closed, so the items with keys are always right; the others are
    // decided over the whole selection only when someone can see them, or when nothing is chosen
    // and deciding them costs nothing.
    const ChosenRecords chosen = currentChosen(presentation);
    // An empty selection is cheap to decide, so every item is refreshed then too.
    whole = whole || chosen.isEmpty();
    const std::vector<ScreenshotAction> actions = ScreenshotActionsMenu::actions(
        chosen, ScreenshotActionsMenu::Context{model_.data(), presentation, services_},
        whole ? ScreenshotActionsMenu::Extent::whole : ScreenshotActionsMenu::Extent::keyed);
    // Everything is hidden first and only the returned items are shown again, so an item the list
    // leaves out, such as Delete Immediately… with its preference off, stays hidden.
    for (auto it = actions_.begin(); it != actions_.end(); ++it)
        it.value()->setVisible(false);
    for (const ScreenshotAction& action : actions) {
        QAction* entry = actions_.value(static_cast<int>(action.kind));
        if (!entry)
            continue;
        entry->setVisible(true);
        // In keyed mode an item without a key keeps its title and state from the last refresh that
        // decided it, the one made at build time at the latest.
        if (!whole && action.key.isEmpty())
            continue;
        entry->setText(action.title);
        entry->setEnabled(action.enabled);
        entry->setToolTip(action.tooltip.isEmpty() ? QString() : Qt::convertFromPlainText(action.tooltip));
        entry->setShortcut(action.key);
        // An empty symbol leaves the icon set before in place; destructive items get a red tint.
        if (!action.symbol.isEmpty()) {
            const SymbolTint tint = action.destructive ? SymbolTint(SystemColor::red) : SymbolTint(QPalette::ButtonText);
            entry->setIcon(SymbolIcon(action.symbol).icon(nullptr, tint));
        }
        for (const ScreenshotAction& choice : action.submenu) {
            // Submenu items always carry a duration, which is dereferenced to find its kept entry.
            if (QAction* durationEntry = durations_.value(static_cast<int>(*choice.duration)))
                durationEntry->setEnabled(choice.enabled);
        }
    }
    refreshEditMenu();
}

void ScreenshotCommands::refreshEditMenu()
{
    cut_->setEnabled(focusHas("cut"));
    copy_->setEnabled(focusHas("copy"));
    paste_->setEnabled(focusHas("paste"));
    selectAll_->setEnabled(focusHas("selectAll"));
}

// A prompt on screen, or a positive count of records waiting from the next start, is enough.
bool ScreenshotCommands::hasScreenshotToReview(const AppModel& model)
{
    // Asked on every redraw of the commands: the model keeps the count, so this costs no walk.
    return model.currentPromptID() || model.waitingAtNextStartCount() > 0;
}

std::optional<int> ScreenshotCommands::reviewKeyEquivalent(std::uint32_t keyCode, std::uint64_t modifiers)
{
    // Function keys come first: a code whose number is 5 gives Qt::Key_F1 + 4, which is
    // Qt::Key_F5.
    const auto& functionKeys = HotKeyShortcut::functionKeyNumbers();
    if (const auto found = functionKeys.find(keyCode); found != functionKeys.end())
        return Qt::Key_F1 + (found->second - 1);
    switch (keyCode) {
    case 36:
        return Qt::Key_Return;
    case 48:
        return Qt::Key_Tab;
    case 49:
        return Qt::Key_Space;
    case 51:
        return Qt::Key_Backspace;
    case 53:
        return Qt::Key_Escape;
    case 115:
        return Qt::Key_Home;
    case 116:
        return Qt::Key_PageUp;
    case 117:
        return Qt::Key_Delete;
    case 119:
        return Qt::Key_End;
    case 121:
        return Qt::Key_PageDown;
    case 123:
        return Qt::Key_Left;
    case 124:
        return Qt::Key_Right;
    case 125:
        return Qt::Key_Down;
    case 126:
        return Qt::Key_Up;
    // These two codes give no key equivalent, so a review hot key on them sets no menu key.
    case 76:
    case 114:
        return std::nullopt;
    default:
        break;
    }
    // The name is built after the modifier symbols, and only the part after them counts.
    const QString symbols = HotKeyShortcut::modifierSymbols(modifiers);
    const auto named = HotKeyShortcut::namedKey(keyCode);
    const QString display = symbols + (named ? named->displayName : HotKeyShortcut::layoutKeyName(keyCode, modifiers));
    if (!display.startsWith(symbols))
        return std::nullopt;
    const QList<uint> rest = display.mid(symbols.size()).toUcs4();
    // Only a single character can be a key; a name of two or more characters gives none.
    if (rest.size() != 1)
        return std::nullopt;
    // Qt names a character key by its upper-case character.
    const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(rest.constData()), 1).toLower();
    const QList<uint> upper = character.toUpper().toUcs4();
    if (upper.size() != 1)
        return std::nullopt;
    return static_cast<int>(upper.front());
}

std::optional<QKeySequence> ScreenshotCommands::reviewKeyboardShortcut(const std::optional<HotKeyShortcut>& shortcut)
{
    if (!shortcut)
        return std::nullopt;
    const auto key = reviewKeyEquivalent(shortcut->keyCode, shortcut->modifiers);
    if (!key)
        return std::nullopt;
    // Each modifier flag is ORed onto the key: control and shift with K give Qt::Key_K | Qt::SHIFT
    // | Qt::CTRL, and the super key becomes Qt::META.
    int combination = *key;
    if (shortcut->modifiers & HotKeyShortcut::superKey)
        combination |= Qt::META;
    if (shortcut->modifiers & HotKeyShortcut::altKey)
        combination |= Qt::ALT;
    if (shortcut->modifiers & HotKeyShortcut::shiftKey)
        combination |= Qt::SHIFT;
    if (shortcut->modifiers & HotKeyShortcut::ctrlKey)
        combination |= Qt::CTRL;
    return QKeySequence(combination);
}

} // namespace quillfern
