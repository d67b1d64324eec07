#include "inbox/ContentView.h"

#include "inbox/DeletionConfirmationBox.h"
#include "inbox/InboxDetail.h"
#include "inbox/InboxListModel.h"
#include "inbox/InboxModelActions.h"
#include "inbox/InboxSidebar.h"
#include "inbox/QuickLookWindow.h"
#include "inbox/RecognizedTextSheet.h"
#include "inbox/RenameSessionGuard.h"
#include "inbox/ScreenshotActionsMenu.h"
#include "inbox/ScreenshotCommands.h"
#include "inbox/ScreenshotDetailView.h"
#include "model/AppModel.h"
#include "platform/FocusedButton.h"
#include "platform/Localization.h"
#include "platform/Observable.h"
#include "platform/SymbolIcon.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QTextDocument>

namespace quillfern {
namespace {

constexpr int kSidebarMinimum = 220;
constexpr int kSidebarIdeal = 280;
constexpr int kSidebarMaximum = 420;

} // namespace

ContentView::ContentView(AppModel& model, std::shared_ptr<InboxPresentation> presentation, std::shared_ptr<Pasteboard> pasteboard,
                         QWidget* parent)
    : ContentView(model, std::move(presentation), InboxServices::live(std::move(pasteboard)), parent)
{
}

ContentView::ContentView(AppModel& model, std::shared_ptr<InboxPresentation> presentation, InboxServices services,
                         QWidget* parent)
    : QMainWindow(parent)
    , model_(&model)
    , presentation_(std::move(presentation))
    , services_(std::move(services))
{
    assertMainThread();
    setObjectName(QStringLiteral("inbox"));
    //: Title of the Inbox window: the program’s name.
    setWindowTitle(localized(QT_TRANSLATE_NOOP("Quillfern", "Quillfern")));
    setMinimumSize(720, 460);

    listModel_ = new InboxListModel(model, *presentation_, *model.runtime().clock, this);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("inboxSplitter"));
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new InboxSidebar(model, presentation_, *listModel_,
                                [this](const std::vector<QUuid>& ids, const QPoint& at) { openContextMenu(ids, at); },
                                splitter_);
    sidebar_->setMinimumWidth(kSidebarMinimum);
    sidebar_->setMaximumWidth(kSidebarMaximum);
    splitter_->addWidget(sidebar_);
    detail_ = new InboxDetail(model, presentation_, services_, splitter_);
    splitter_->addWidget(detail_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kSidebarIdeal, 920 - kSidebarIdeal});
    setCentralWidget(splitter_);

    commands_ = new ScreenshotCommands(model, [weak = std::weak_ptr<InboxPresentation>(presentation_)] { return weak.lock(); },
                                       services_, this);
    commands_->install(menuBar(), this);

    renameGuard_ = new RenameSessionGuard(model, presentation_, this);

    coalescer_ = new RedrawCoalescer(*model.runtime().loop, [this] { redraw(); }, this);
    coalescer_->observe(&model);
    coalescer_->observe(presentation_.get());

    // One of the program's windows becoming active: records may have moved while it was away.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && model_)
            model_->reconcileAllUnlessPending();
    });

    // The detail's Keep (or the folder setup's Choose) is the window's prominent button while no
    // button has the focus; a focused button takes the frame and Return.
    defaultFollowsFocus(this, [this] { return restingDefault(); });

    redraw();
    sidebar_->list()->setFocus(Qt::OtherFocusReason);
    // The bar is built, hidden, on a turn of its own: neither the turn that makes the window nor
    // its first paint waits for it, and the turn that lists the records only shows it.
    if (!toolbar_) {
        model.runtime().loop->post([self = QPointer<ContentView>(this)] {
            if (self && self->model_ && !self->toolbar_) {
                self->buildToolbar();
                self->updateToolbar();
            }
        });
    }
}

ContentView::~ContentView()
{
    // An editor request ends with the window that shows it, also one made since the last redraw:
    // its record must not stay protected. A presentation that outlives this window drops it.
    const auto& request = presentation_->editor();
    if (model_ && heldEditor_)
        InboxModelActions::releaseItem(*model_, heldEditor_->item.id);
    if (model_ && request && (!heldEditor_ || heldEditor_->id != request->id))
        InboxModelActions::releaseItem(*model_, request->item.id);
    heldEditor_.reset();
    if (request)
        presentation_->setEditor(std::nullopt);
    delete quickLook_;
}

QMessageBox* ContentView::deletionDialog() const
{
    return singleDialog_;
}

QMessageBox* ContentView::batchDialog() const
{
    return batchDialog_;
}

QMessageBox* ContentView::errorAlert() const
{
    return errorAlert_;
}

RecognizedTextSheet* ContentView::textSheet() const
{
    return textSheet_;
}

QuickLookWindow* ContentView::quickLook() const
{
    return quickLook_;
}

QMenu* ContentView::contextMenu() const
{
    return contextMenu_;
}

QString ContentView::subtitle(bool hasSelectedItem, std::size_t listedCount)
{
    if (hasSelectedItem || listedCount == 0)
        return {};
    //: Subtitle of the Inbox window: how many screenshots the list shows. Translations vary with the number.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots"), {static_cast<long long>(listedCount)});
}

void ContentView::buildToolbar()
{
    toolbar_ = addToolBar(QString());
    toolbar_->setObjectName(QStringLiteral("inboxToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->toggleViewAction()->setEnabled(false);
    subtitle_ = new QLabel(toolbar_);
    subtitle_->setObjectName(QStringLiteral("inboxSubtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    subtitle_->setContentsMargins(8, 0, 8, 0);
    toolbar_->addWidget(subtitle_);
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);

    const auto selected = [this]() -> std::optional<ScreenshotItem> {
        return model_ ? model_->selectedItem() : std::nullopt;
    };
    //: Inbox toolbar button that reads the text in the selected screenshot.
    QAction* extractText = toolbar_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Extract Text")));
    extractText->setObjectName(QStringLiteral("extractTextAction"));
    extractText->setIcon(SymbolIcon(QStringLiteral("text.viewfinder")).icon(toolbar_));
    //: Tooltip of the Extract Text button in the Inbox toolbar.
    extractText->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Recognize and copy text from this screenshot")));
    connect(extractText, &QAction::triggered, this, [this, selected] {
        if (const auto item = selected())
            presentation_->showRecognizedText(*item, *model_);
    });
    //: Inbox toolbar button that opens the crop editor looking for a window.
    QAction* extractWindow = toolbar_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Extract Window…")));
    extractWindow->setObjectName(QStringLiteral("extractWindowAction"));
    extractWindow->setIcon(SymbolIcon(QStringLiteral("macwindow")).icon(toolbar_));
    //: Tooltip of the Extract Window button in the Inbox toolbar.
    extractWindow->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Find a window in this screenshot and save it as a new image")));
    connect(extractWindow, &QAction::triggered, this, [this, selected] {
        if (const auto item = selected())
            presentation_->openEditor(*item, true, *model_);
    });
    //: Inbox toolbar button that opens the crop editor.
    QAction* crop = toolbar_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Crop…")));
    crop->setObjectName(QStringLiteral("cropAction"));
    crop->setIcon(SymbolIcon(QStringLiteral("crop")).icon(toolbar_));
    //: Tooltip of the Crop button in the Inbox toolbar.
    crop->setToolTip(localized(QT_TRANSLATE_NOOP("Quillfern", "Crop this screenshot into a new image")));
    connect(crop, &QAction::triggered, this, [this, selected] {
        if (const auto item = selected())
            presentation_->openEditor(*item, false, *model_);
    });
    QAction* gap = toolbar_->addSeparator();
    gap->setObjectName(QStringLiteral("toolbarGap"));
    //: Inbox toolbar button that opens the selected screenshot with the desktop’s default app, from where it can be sent on.
    QAction* share = toolbar_->addAction(localized(QT_TRANSLATE_NOOP("Quillfern", "Share…")));
    share->setObjectName(QStringLiteral("shareAction"));
    share->setIcon(SymbolIcon(QStringLiteral("square.and.arrow.up")).icon(toolbar_));
    connect(share, &QAction::triggered, this, [this, selected] {
        const auto item = selected();
        if (!item || !services_.share)
            return;
        const QList<QUrl> files{item->url};
        services_.share(files, [model = model_, files] {
            if (model)
                InboxModelActions::reportShareFailure(*model, files);
        });
    });
    // Toolbar buttons take no focus by default; the Inbox's are its commands and must be reachable
    // from the keyboard like every other button of the window.
    for (QAction* action : {extractText, extractWindow, crop, share}) {
        if (QWidget* button = toolbar_->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
    }
    // As tall with its buttons hidden as with them shown.
    toolbar_->ensurePolished();
    toolbar_->setMinimumHeight(toolbar_->sizeHint().height());
}

QToolBar* ContentView::toolbar()
{
    if (!toolbar_) {
        buildToolbar();
        updateToolbar();
    }
    return toolbar_;
}

QLabel* ContentView::subtitleLabel()
{
    toolbar();
    return subtitle_;
}

QAction* ContentView::toolbarAction(const char* name)
{
    return toolbar()->findChild<QAction*>(QLatin1String(name));
}

void ContentView::setVisible(bool visible)
{
    // A window shown on the turn it was made: its bar is in place for its first paint, so that
    // the list does not move down under the pointer a turn later.
    if (visible && !toolbar_ && model_)
        updateToolbar(true);
    QMainWindow::setVisible(visible);
}

void ContentView::updateToolbar(bool showing)
{
    const auto item = model_ ? model_->selectedItem() : std::nullopt;
    const QString subtitleText = model_ ? subtitle(item.has_value(), listModel_->visibleIDs().size()) : QString();
    // With no subtitle and no buttons (no records listed) the bar would be an empty strip: it goes
    // when there are no records at all. A search or filter that lists none keeps it, so that the
    // search field being typed in stays where it is.
    const bool shown = item.has_value() || !subtitleText.isEmpty() || (model_ && !model_->items().empty());
    // The bar is built the first time it is shown in a shown window, unless the turn after the
    // window's was first.
    if (!toolbar_) {
        if (!shown || !(showing || isVisible()))
            return;
        buildToolbar();
    }
    subtitle_->setText(subtitleText);
    const char* names[] = {"extractTextAction", "extractWindowAction", "cropAction", "toolbarGap", "shareAction"};
    // The buttons come and go in place: the bar keeps its height (set when it is built), so the
    // list beneath never moves under the pointer as the selection grows from one record to two.
    for (const char* name : names)
        toolbarAction(name)->setVisible(item.has_value());
    toolbar_->setVisible(shown);
    if (!item)
        return;
    const auto state = ScreenshotDetailView::ToolbarState::of(model_->unavailableItemIDs().contains(item->id),
                                                              model_->evictedItemIDs().contains(item->id));
    toolbarAction("extractTextAction")->setEnabled(state.imageActionsEnabled);
    // One on its way to the Trash is read, never changed or cut from: as the Screenshot menu has it.
    const bool changeable = state.imageActionsEnabled && !model_->isBeingDisposed(*item);
    toolbarAction("extractWindowAction")->setEnabled(changeable);
    toolbarAction("cropAction")->setEnabled(changeable);
    toolbarAction("shareAction")->setEnabled(state.shareEnabled);
    toolbarAction("shareAction")->setToolTip(Qt::convertFromPlainText(state.shareTooltip));
}

void ContentView::redraw()
{
    assertMainThread();
    if (!model_)
        return;
    listModel_->update();
    sidebar_->refresh();
    detail_->refresh();
    updateToolbar();
    presentDeletion();
    presentBatchDeletion();
    presentError();
    presentRecognizedText();
    presentQuickLook();
    presentEditor();
}

QPushButton* ContentView::restingDefault() const
{
    // The search field's Return ends the search: no button promises to take it there.
    if (QApplication::focusWidget() == static_cast<QWidget*>(sidebar_->searchField()))
        return nullptr;
    for (const char* name : {"keepButton", "chooseFolderButton"}) {
        auto* button = findChild<QPushButton*>(QLatin1String(name));
        if (button && button->isVisibleTo(this))
            return button;
    }
    return nullptr;
}

void ContentView::keyPressEvent(QKeyEvent* event)
{
    // Return in the list does what the default frame promises. In the search field it ends the
    // search, which the list already shows, and the keyboard stays there: a second Return, a
    // reflex or a key that bounced, decides nothing either. Other controls that pass Return on
    // (the rename field after committing) keep it to themselves.
    const bool isReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QWidget* focused = focusWidget();
    if (isReturn && focused == static_cast<QWidget*>(sidebar_->searchField())) {
        event->accept();
        return;
    }
    if (isReturn && focused == sidebar_->list()) {
        if (QPushButton* button = restingDefault(); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A run under way already looks at the disk after the window opened (the first one, at launch).
    if (model_ && !event->spontaneous())
        model_->reconcileAllUnlessPending();
}

void ContentView::openContextMenu(const std::vector<QUuid>& ids, const QPoint& globalPosition)
{
    if (!model_ || ids.empty())
        return;
    delete contextMenu_;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("actionsMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu keeps the rows it was opened on, whatever the selection does meanwhile.
    ScreenshotActionsMenu::populate(
        menu, ScreenshotActionsMenu::actions(ChosenRecords(*model_, QSet<QUuid>(ids.begin(), ids.end())),
                                             ScreenshotActionsMenu::Context{model_.data(), presentation_, services_}));
    contextMenu_ = menu;
    menu->popup(globalPosition);
}

} // namespace quillfern
