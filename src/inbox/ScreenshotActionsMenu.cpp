#include "inbox/ScreenshotActionsMenu.h"

#include "inbox/InboxModelActions.h"
#include "inbox/InboxPresentation.h"
#include "model/AppModel.h"
#include "platform/Localization.h"
#include "platform/SymbolIcon.h"
#include "records/FilenameRules.h"

#include <QMenu>
#include <QPointer>
#include <QTextDocument>

namespace quillfern {
namespace {

using Kind = ScreenshotAction::Kind;

ScreenshotAction item(Kind kind, QString title, QString symbol, bool enabled, std::function<void()> action)
{
    ScreenshotAction result;
    result.kind = kind;
    result.title = std::move(title);
    result.symbol = std::move(symbol);
    result.enabled = enabled;
    result.action = std::move(action);
    return result;
}

ScreenshotAction separator()
{
    return ScreenshotAction{};
}

// Text equality that takes canonically equivalent forms as equal.
bool sameText(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

bool ScreenshotActionsMenu::isReachable(const AppModel& model, const ScreenshotItem& item)
{
    return !model.unavailableItemIDs().contains(item.id);
}

bool ScreenshotActionsMenu::isDecidable(const AppModel& model, const ScreenshotItem& item)
{
    // One on its way to the Trash takes no other decision: it would be shown and then dropped.
    return isReachable(model, item) && !model.isBeingDisposed(item);
}

bool ScreenshotActionsMenu::isKeepable(const AppModel& model, const ScreenshotItem& item)
{
    return isDecidable(model, item) && item.state != ScreenshotItem::State::permanent;
}

bool ScreenshotActionsMenu::isTemporaryCandidate(const AppModel& model, const ScreenshotItem& item)
{
    return isDecidable(model, item) && item.state == ScreenshotItem::State::pending;
}

bool ScreenshotActionsMenu::isRenamable(const AppModel& model, const ScreenshotItem& item)
{
    if (!isDecidable(model, item) || !item.imageDescription || !item.suggestedName)
        return false;
    const auto suggested = sanitizedFilename(*item.suggestedName);
    return suggested && !sameText(*suggested, withoutLastExtension(item.url.fileName()));
}

bool ScreenshotActionsMenu::isReadable(const AppModel& model, const ScreenshotItem& item)
{
    return isReachable(model, item) && !model.evictedItemIDs().contains(item.id);
}

bool ScreenshotActionsMenu::isDownloadable(const AppModel& model, const ScreenshotItem& item)
{
    if (!isReachable(model, item) || !model.evictedItemIDs().contains(item.id) || !model.iCloudItemIDs().contains(item.id))
        return false;
    const auto state = model.downloadStates().constFind(item.id);
    return state == model.downloadStates().constEnd() || *state == DownloadState::stalled || *state == DownloadState::refused;
}

ScreenshotAction ScreenshotActionsMenu::analyzeMenuButton(const std::optional<ScreenshotItem>& record,
                                                          std::function<void()> action)
{
    if (record && (record->imageDescription || record->analysisFailure))
        //: Screenshot menu item that analyses a screenshot again.
        return item(Kind::analyze, localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze Again")), QStringLiteral("arrow.clockwise"),
                    false, std::move(action));
    //: Screenshot menu item that asks the local model for a description and a filename.
    return item(Kind::analyze, localized(QT_TRANSLATE_NOOP("Quillfern", "Analyze")), QStringLiteral("analysis-sparkles"), false,
                std::move(action));
}

std::vector<ScreenshotAction> ScreenshotActionsMenu::actions(const ChosenRecords& chosenRecords, const Context& context,
                                                             Extent extent)
{
    const AppModel& model = *context.model;
    // With no Inbox window in front nothing is chosen.
    const ChosenRecords chosen = context.presentation ? chosenRecords : ChosenRecords();
    const std::optional<ScreenshotItem> single = chosen.single();
    const bool singleIsUnavailable = !single || model.unavailableItemIDs().contains(single->id);
    const bool singleIsReadable = single && model.isAvailable(single->id);
    const bool singleIsDecidable = single && isDecidable(model, *single);
    // An analysis names and describes the record: none for one on its way to the Trash.
    const bool canAnalyze = singleIsReadable && singleIsDecidable && model.analysisAvailability() == AnalysisAvailability::enabled
                            && !model.analyzingIDs().contains(single->id) && single->analysisRetryable != false;
    // Whether some chosen record passes `test`, for the items decided at this extent.
    const auto any = [&](ChosenRecords::Test test) { return extent == Extent::whole && chosen.any(test); };
    QPointer<AppModel> weakModel(context.model);
    std::weak_ptr<InboxPresentation> weakPresentation = context.presentation;
    const InboxServices services = context.services;
    std::vector<ScreenshotAction> result;

    //: Screenshot menu item that keeps the chosen screenshots permanently.
    result.push_back(item(Kind::keep, localized(QT_TRANSLATE_NOOP("Quillfern", "Keep")), QStringLiteral("checkmark"),
                          any(isKeepable), [weakModel, chosen] {
                              if (weakModel)
                                  InboxModelActions::keepItems(*weakModel, chosen.matchingIDs(isKeepable));
                          }));

    const bool hasTemporaryCandidates = any(isTemporaryCandidate);
    //: Screenshot menu submenu that makes the chosen screenshots Temporary for a duration.
    ScreenshotAction temporary = item(Kind::markTemporary, localized(QT_TRANSLATE_NOOP("Quillfern", "Mark Temporary")),
                                      QStringLiteral("clock"), hasTemporaryCandidates, {});
    for (const TemporaryDuration duration : kAllTemporaryDurations) {
        ScreenshotAction choice = item(Kind::markTemporary, title(duration), QString(), hasTemporaryCandidates,
                                       [weakModel, chosen, duration] {
                                           if (weakModel)
                                               InboxModelActions::makeItemsTemporary(
                                                   *weakModel, chosen.matchingIDs(isTemporaryCandidate), duration);
                                       });
        choice.duration = duration;
        temporary.submenu.push_back(std::move(choice));
    }
    result.push_back(std::move(temporary));

    //: Screenshot menu item that renames the chosen screenshot in place.
    result.push_back(item(Kind::rename, localized(QT_TRANSLATE_NOOP("Quillfern", "Rename")), QStringLiteral("pencil"),
                          singleIsDecidable, [weakModel, weakPresentation, record = single] {
                              const auto presentation = weakPresentation.lock();
                              if (!weakModel || !presentation || !record)
                                  return;
                              // The field lives in the selected record's header: select it first, or the
                              // rename would run where nobody sees it.
                              weakModel->setSelectedItemID(record->id);
                              presentation->beginRename(*record);
                          }));

    //: Screenshot menu item that renames each chosen screenshot to its suggested filename.
    ScreenshotAction suggested = item(Kind::useSuggestedName, localized(QT_TRANSLATE_NOOP("Quillfern", "Use Suggested Name")),
                                      QStringLiteral("analysis-sparkles"), any(isRenamable),
                                      [weakModel, chosen] {
                                          if (weakModel)
                                              InboxModelActions::useSuggestedNames(*weakModel, chosen.matching(isRenamable),
                                                                                   AppModel::ErrorScope::inbox);
                                      });
    //: Tooltip of Use Suggested Name in the Screenshot menu.
    suggested.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Rename each selected screenshot to the filename Quillfern suggested for it"));
    result.push_back(std::move(suggested));

    //: Screenshot menu item that moves the chosen screenshot to a place and name the person chooses.
    result.push_back(item(Kind::moveAndRename, localized(QT_TRANSLATE_NOOP("Quillfern", "Move and Rename…")),
                          QStringLiteral("folder"), singleIsDecidable, [weakModel, record = single] {
                              if (weakModel && record)
                                  InboxModelActions::moveAndRename(*weakModel, record->id);
                          }));
    result.push_back(separator());

    //: Screenshot menu item that previews the chosen screenshot.
    ScreenshotAction quickLook = item(Kind::quickLook, localized(QT_TRANSLATE_NOOP("Quillfern", "Quick Look")),
                                      QStringLiteral("eye"), !singleIsUnavailable, [weakPresentation, record = single] {
                                          const auto presentation = weakPresentation.lock();
                                          if (presentation && record)
                                              presentation->setQuickLookURL(record->url);
                                      });
    quickLook.key = QKeySequence(Qt::CTRL | Qt::Key_Y);
    result.push_back(std::move(quickLook));

    //: Screenshot menu item that shows the chosen screenshot’s file in the file manager.
    ScreenshotAction reveal = item(Kind::showInFileManager, localized(QT_TRANSLATE_NOOP("Quillfern", "Show in Finder")),
                                   QStringLiteral("folder.reveal"), !singleIsUnavailable, [services, record = single] {
                                       if (record && services.reveal)
                                           services.reveal({record->url});
                                   });
    //: Tooltip of Show in Finder.
    reveal.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Show this screenshot’s file in the Finder"));
    result.push_back(std::move(reveal));

    //: Screenshot menu item that asks iCloud to download the chosen screenshots’ images.
    ScreenshotAction download = item(Kind::download, localized(QT_TRANSLATE_NOOP("Quillfern", "Download")),
                                     QStringLiteral("arrow.down.circle"),
                                     model.dependencies().reportsCloudFiles && any(isDownloadable), [weakModel, chosen] {
                                         if (!weakModel)
                                             return;
                                         for (const ScreenshotItem& record : chosen.matching(isDownloadable)) {
                                             if (weakModel)
                                                 weakModel->requestDownload(record.id);
                                         }
                                     });
    //: Tooltip of Download in the Screenshot menu.
    download.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Ask iCloud to download this screenshot’s image to this Mac"));
    if (model.dependencies().reportsCloudFiles)
        result.push_back(std::move(download));

    const bool hasOriginal = single && InboxPresentation::originalItem(*single, model).has_value();
    //: Screenshot menu item that selects the screenshot the chosen one was cropped from.
    ScreenshotAction original = item(Kind::showOriginal, localized(QT_TRANSLATE_NOOP("Quillfern", "Show Original")),
                                     QStringLiteral("arrow.uturn.backward"), hasOriginal,
                                     [weakModel, weakPresentation, record = single] {
                                         const auto presentation = weakPresentation.lock();
                                         if (weakModel && presentation && record)
                                             presentation->showOriginal(*record, *weakModel);
                                     });
    //: Tooltip of Show Original.
    original.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Select the screenshot this one was cropped from"));
    result.push_back(std::move(original));
    result.push_back(separator());

    const bool isRenaming = context.presentation && context.presentation->isRenaming();
    //: Screenshot menu item that copies the chosen screenshot to the clipboard.
    ScreenshotAction copy = item(Kind::copyScreenshot, localized(QT_TRANSLATE_NOOP("Quillfern", "Copy Screenshot")),
                                 QStringLiteral("document.on.document"), single && singleIsReadable && !isRenaming,
                                 [weakModel, services, record = single] {
                                     if (weakModel && record && services.pasteboard)
                                         InboxModelActions::copyScreenshot(*weakModel, record->id, services.pasteboard,
                                                                           AppModel::ErrorScope::inbox);
                                 });
    copy.key = QKeySequence(Qt::CTRL | Qt::Key_C);
    //: Tooltip of Copy Screenshot.
    copy.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Copy this screenshot so it can be pasted into another app or into Finder"));
    result.push_back(std::move(copy));

    //: Screenshot menu item that opens the chosen screenshot with the desktop’s default app, or shows several chosen ones selected in the file manager, from where they can be sent on.
    ScreenshotAction share = item(Kind::share, localized(QT_TRANSLATE_NOOP("Quillfern", "Share…")),
                                  QStringLiteral("square.and.arrow.up"), any(isReachable),
                                  [weakModel, services, chosen] {
                                      QList<QUrl> shared;
                                      for (const ScreenshotItem& record : chosen.matching(isReachable))
                                          shared.append(record.url);
                                      // Never an empty list: with nothing to share the root folder is handed
                                      // over, as from a disabled item.
                                      if (shared.isEmpty())
                                          shared.append(QUrl::fromLocalFile(QStringLiteral("/")));
                                      if (services.share)
                                          services.share(shared, [weakModel, shared] {
                                              if (weakModel)
                                                  InboxModelActions::reportShareFailure(*weakModel, shared);
                                          });
                                  });
    //: Tooltip of Share.
    share.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Send this screenshot with Mail, Messages, AirDrop, or another service"));
    result.push_back(std::move(share));
    result.push_back(separator());

    //: Screenshot menu item that reads the text in the chosen screenshots.
    result.push_back(item(Kind::extractText, localized(QT_TRANSLATE_NOOP("Quillfern", "Extract Text")),
                          QStringLiteral("text.viewfinder"), any(isReadable),
                          [weakModel, weakPresentation, chosen] {
                              const auto presentation = weakPresentation.lock();
                              if (weakModel && presentation)
                                  presentation->extractText(chosen.matching(isReadable), *weakModel);
                          }));
    //: Screenshot menu item that opens the crop editor looking for a window in the screenshot.
    result.push_back(item(Kind::extractWindow, localized(QT_TRANSLATE_NOOP("Quillfern", "Extract Window…")),
                          QStringLiteral("macwindow"), singleIsReadable && singleIsDecidable, [weakModel, weakPresentation, record = single] {
                              const auto presentation = weakPresentation.lock();
                              if (weakModel && presentation && record)
                                  presentation->openEditor(*record, true, *weakModel);
                          }));
    //: Screenshot menu item that opens the crop editor.
    ScreenshotAction crop = item(Kind::crop, localized(QT_TRANSLATE_NOOP("Quillfern", "Crop…")), QStringLiteral("crop"),
                                 singleIsReadable && singleIsDecidable, [weakModel, weakPresentation, record = single] {
                                     const auto presentation = weakPresentation.lock();
                                     if (weakModel && presentation && record)
                                         presentation->openEditor(*record, false, *weakModel);
                                 });
    crop.key = QKeySequence(Qt::CTRL | Qt::Key_K);
    result.push_back(std::move(crop));
    ScreenshotAction analyze = analyzeMenuButton(single, [weakModel, record = single] {
        if (weakModel && record)
            weakModel->startAnalysis(*record);
    });
    analyze.enabled = canAnalyze;
    result.push_back(std::move(analyze));
    result.push_back(separator());

    //: Screenshot menu item that stops tracking the chosen screenshot without touching its file.
    ScreenshotAction remove = item(Kind::removeFromInbox, localized(QT_TRANSLATE_NOOP("Quillfern", "Remove from Inbox")),
                                   QStringLiteral("tray.and.arrow.up"), single.has_value(), [weakModel, record = single] {
                                       if (!weakModel || !record || !weakModel->indexOfItem(record->id))
                                           return;
                                       weakModel->removeRecords({record->id});
                                       weakModel->saveNow();
                                   });
    //: Tooltip of Remove from Inbox.
    remove.tooltip = localized(QT_TRANSLATE_NOOP("Quillfern", "Remove this screenshot from Quillfern. The file stays where it is."));
    result.push_back(std::move(remove));

    const auto requestDeletion = [weakModel, weakPresentation, chosen](DisposalReason reason) {
        if (const auto presentation = weakPresentation.lock(); presentation && weakModel)
            presentation->requestDeletion(*weakModel, chosen.ids(), reason);
    };
    // Cheap at every extent: the first chosen record still listed answers. One already on its way
    // is not offered again.
    const bool hasTargets = chosen.any({}) && !(single && model.isBeingDisposed(*single));
    //: Screenshot menu item that moves the chosen screenshots to the Trash (after a confirmation).
    ScreenshotAction trash = item(Kind::moveToTrash, localized(QT_TRANSLATE_NOOP("Quillfern", "Move to Trash")),
                                  QStringLiteral("trash"), hasTargets,
                                  [requestDeletion] { requestDeletion(DisposalReason::chosen); });
    trash.destructive = true;
    trash.key = QKeySequence(Qt::CTRL | Qt::Key_Backspace);
    result.push_back(std::move(trash));
    if (model.showsDeleteImmediately()) {
        //: Screenshot menu item that deletes the chosen screenshots without the Trash (after a confirmation).
        ScreenshotAction erase = item(Kind::deleteImmediately, localized(QT_TRANSLATE_NOOP("Quillfern", "Delete Immediately…")),
                                      QStringLiteral("trash.slash"), hasTargets,
                                      [requestDeletion] { requestDeletion(DisposalReason::deleteImmediately); });
        erase.destructive = true;
        // Not Ctrl+Alt+Backspace: an X server may end the whole session on that chord.
        erase.key = QKeySequence(Qt::SHIFT | Qt::Key_Delete);
        result.push_back(std::move(erase));
    }
    return result;
}

void ScreenshotActionsMenu::populate(QMenu* menu, const std::vector<ScreenshotAction>& actions)
{
    for (const ScreenshotAction& action : actions) {
        if (action.kind == Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* entry = nullptr;
        if (!action.submenu.empty()) {
            QMenu* sub = menu->addMenu(action.title);
            populate(sub, action.submenu);
            entry = sub->menuAction();
        } else {
            // The key is shown beside the title; the window's own action of the same key is the one
            // that acts on it, so the menu adds no second shortcut.
            const QString keyText = action.key.toString(QKeySequence::NativeText);
            entry = menu->addAction(keyText.isEmpty() ? action.title : action.title + u'\t' + keyText);
            QObject::connect(entry, &QAction::triggered, menu, [run = action.action, enabled = action.enabled] {
                if (enabled && run)
                    run();
            });
        }
        entry->setObjectName(QStringLiteral("action-%1").arg(static_cast<int>(action.kind)));
        if (!action.symbol.isEmpty()) {
            const SymbolTint tint = action.destructive ? SymbolTint(SystemColor::red) : SymbolTint(QPalette::ButtonText);
            entry->setIcon(SymbolIcon(action.symbol).icon(menu, tint));
        }
        entry->setEnabled(action.enabled);
        entry->setToolTip(action.tooltip.isEmpty() ? QString() : Qt::convertFromPlainText(action.tooltip));
    }
    menu->setToolTipsVisible(true);
}

} // namespace quillfern
