// Renaming screenshots: the file is renamed in its own folder, never over another file, and the
// record follows it.

#include "model/AppModel.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"
#include "records/FilenameRules.h"

namespace quillfern {

void AppModel::renameFile(std::size_t position, const QString& typedName, std::function<void(RenameOutcome)> done)
{
    assertMainThread();
    if (position >= items_.size()) {
        if (done)
            done(RenameOutcome::unchanged);
        return;
    }
    renameInTurn({{items_[position].id, typedName}}, false, [done = std::move(done)](std::vector<RenameAnswer> answers) {
        if (done)
            done(answers.front().outcome);
    });
}

void AppModel::renameItemAtIndex(std::size_t position, const QString& typedName, ErrorScope scope,
                                 std::function<void(bool)> done)
{
    assertMainThread();
    if (position >= items_.size() || refusesDecisionOnLeaving(items_[position].id, scope)) {
        if (done)
            done(false);
        return;
    }
    renameInTurn({{items_[position].id, typedName}}, false,
                 [this, scope, done = std::move(done)](std::vector<RenameAnswer> answers) {
                     const RenameAnswer& answer = answers.front();
                     const bool kept = answer.outcome == RenameOutcome::renamed || answer.outcome == RenameOutcome::unchanged;
                     const QPointer<AppModel> self(this);
                     if (!kept)
                         reportRenameError(answer.id, answer.fileName, answer.outcome, scope);
                     if (self && done)
                         done(kept);
                 });
}

QString AppModel::renameErrorMessage(const QString& fileName, RenameOutcome outcome)
{
    return outcome == RenameOutcome::unavailable ? renameUnavailableMessage(fileName)
           : outcome == RenameOutcome::missing   ? renameMissingMessage(fileName)
           : outcome == RenameOutcome::diskFull  ? renameDiskFullMessage(fileName)
                                                 : renameFailedMessage(fileName);
}

ScopedError AppModel::renameError(const QUuid& id, const QString& fileName, RenameOutcome outcome) const
{
    if (outcome == RenameOutcome::notOwnFile)
        return notOwnFileError(id, fileName, RefusedStep::renameOrMove);
    //: Title of the error shown when a screenshot couldn't be renamed.
    return ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Rename Screenshot")),
                             renameErrorMessage(fileName, outcome));
}

void AppModel::reportRenameError(const QUuid& id, const QString& fileName, RenameOutcome outcome, ErrorScope scope)
{
    reportError(renameError(id, fileName, outcome), scope);
}

void AppModel::renameFromPrompt(std::size_t position, const QString& typedName)
{
    assertMainThread();
    if (position >= items_.size())
        return;
    renameInTurn({{items_[position].id, typedName}}, false, [this](std::vector<RenameAnswer> answers) {
        const RenameAnswer& answer = answers.front();
        if (answer.outcome == RenameOutcome::renamed) {
            // The decision saved before the file had its new name.
            saveNow();
            return;
        }
        if (answer.outcome == RenameOutcome::unchanged)
            return;
        const ScopedError error = renameError(answer.id, answer.fileName, answer.outcome);
        // The popup's error goes with the decision's screenshot: on the popup only while it shows
        // that one (or none), never on the next. The banner is what the person sees, and it speaks
        // of the name they typed, not of an automatic one.
        if (!lastVisiblePromptID_ || *lastVisiblePromptID_ == answer.id)
            reportError(error, ErrorScope::prompt);
        setBackgroundIssue(BackgroundIssue::typedRenameFailed(error.message));
    });
}

void AppModel::renameItem(const QUuid& id, const QString& typedName, ErrorScope scope, std::function<void(bool)> done)
{
    assertMainThread();
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index) {
        if (done)
            done(false);
        return;
    }
    const QUrl before = items_[*index].url;
    renameItemAtIndex(*index, typedName, scope, [this, id, before, done = std::move(done)](bool renamed) {
        const std::optional<std::size_t> after = indexOfItem(id);
        const QPointer<AppModel> self(this);
        if (renamed && after && items_[*after].url != before)
            saveNow();
        if (self && done)
            done(renamed);
    });
}

void AppModel::useSuggestedNames(const std::vector<ScreenshotItem>& items, ErrorScope scope)
{
    assertMainThread();
    const auto suggestion = [](const ScreenshotItem& item) -> std::optional<QString> {
        if (!item.imageDescription || !item.suggestedName)
            return std::nullopt;
        return sanitizedFilename(*item.suggestedName);
    };
    if (items.size() == 1) {
        if (const std::optional<QString> name = suggestion(items.front()))
            renameItem(items.front().id, *name, scope);
        return;
    }
    const QHash<QUuid, std::size_t> positions = recordPositions();
    std::vector<RenameAsk> asks;
    QSet<QUuid> asked;
    for (const ScreenshotItem& item : items) {
        const std::optional<QString> name = suggestion(item);
        // A record listed twice is renamed once, as its first listing says. One on its way to the
        // Trash is passed over: its row says so.
        const auto at = positions.constFind(item.id);
        if (!name || at == positions.constEnd() || asked.contains(item.id) || isBeingDisposed(items_[*at]))
            continue;
        asked.insert(item.id);
        asks.push_back({item.id, *name});
    }
    renameAndReport(std::move(asks), scope);
}

void AppModel::renameAndReport(std::vector<RenameAsk> asks, ErrorScope scope)
{
    if (asks.empty())
        return;
    QSet<QUuid> waiting;
    for (const RenameAsk& ask : asks) {
        if (ask.waitsWhileAway)
            waiting.insert(ask.id);
    }
    // One worker run for the list, then one save and at most one error.
    renameInTurn(std::move(asks), false, [this, scope, waiting](std::vector<RenameAnswer> answers) {
        bool changed = false;
        int failed = 0;
        int unavailable = 0;
        int moved = 0;
        QSet<QUuid> away;
        for (const RenameAnswer& answer : answers) {
            switch (answer.outcome) {
            case RenameOutcome::renamed:
                changed = true;
                break;
            case RenameOutcome::unchanged:
                break;
            case RenameOutcome::unavailable:
                // Still written down: renamed once its file is found again, and nothing to say now.
                if (waiting.contains(answer.id)) {
                    away.insert(answer.id);
                    break;
                }
                [[fallthrough]];
            case RenameOutcome::missing:
                ++unavailable;
                break;
            case RenameOutcome::failed:
            case RenameOutcome::diskFull:
                ++failed;
                break;
            case RenameOutcome::notOwnFile:
                ++moved;
                break;
            }
        }
        const QPointer<AppModel> self(this);
        if (changed)
            saveNow();
        if (!self)
            return;
        awaitReach(away);
        if (const std::optional<ScopedError> error = renameSummaryError(failed, unavailable, moved))
            reportError(*error, scope);
    });
}

QString AppModel::unavailableCountSentence(int count)
{
    //: Sentence of a summary error when several screenshots couldn't be renamed or moved to the Trash because their disk or folder can't be reached. %lld is the count.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are on a disk or in a folder that isn’t available."),
                     {static_cast<long long>(count)});
}

std::optional<ScopedError> AppModel::renameSummaryError(int failed, int unavailable, int moved)
{
    if (failed == 0 && unavailable == 0 && moved == 0)
        return std::nullopt;
    QStringList sentences;
    if (failed > 0) {
        //: Sentence of the error shown when Use Suggested Name couldn't rename several screenshots. %lld is the count.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots couldn’t be renamed. Check that you can change files in their folder."),
                               {static_cast<long long>(failed)});
    }
    if (unavailable > 0)
        sentences << unavailableCountSentence(unavailable);
    if (moved > 0)
        sentences << movedCountSentence(moved);
    //: Closing sentence of the error shown when Use Suggested Name couldn't rename every screenshot.
    sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "They keep the names they have."));
    //: Title of the error shown when Use Suggested Name couldn't rename every selected screenshot.
    return ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Rename Every Screenshot")),
                             sentences.join(QLatin1Char(' ')));
}

QString AppModel::renameUnavailableMessage(const QString& fileName)
{
    //: Message when a screenshot couldn't be renamed, moved to the Trash or deleted because its disk or folder can't be reached. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” is on a disk or in a folder that isn’t available. Connect the disk or choose the folder again, then try again."),
                     {fileName});
}

QString AppModel::renameMissingMessage(const QString& fileName)
{
    //: Message when a screenshot couldn't be renamed because its file is no longer where it was. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” can’t be found, so it wasn’t renamed. It may have been moved or deleted. Check its folder, then try again."),
                     {fileName});
}

QString AppModel::renameFailedMessage(const QString& fileName)
{
    //: Message when the file system refused to rename a screenshot. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be renamed, so it keeps its current name. Check that you can change files in its folder, then try again."),
                     {fileName});
}

QString AppModel::renameDiskFullMessage(const QString& fileName)
{
    //: Message when a screenshot couldn't be renamed because its disk is full. %@ is the file name with its extension.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "“%@” couldn’t be renamed, so it keeps its current name. Its disk is full (No space left on device): free up space on it, then try again."),
                     {fileName});
}

} // namespace quillfern
