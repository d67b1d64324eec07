#include "inbox/InboxPresentation.h"

#include "model/AppModel.h"
#include "platform/Localization.h"
#include "services/AccessibilityAnnouncement.h"

#include <QStringList>

namespace quillfern {

void InboxPresentation::showRecognizedText(const ScreenshotItem& item, AppModel& model)
{
    assertMainThread();
    setRecognizedText(RecognizedTextRequest{item.id});
    if (item.recognizedText || extractingTextIDs_.contains(item.id))
        return;
    QSet<QUuid> extracting = extractingTextIDs_;
    extracting.insert(item.id);
    setExtractingTextIDs(std::move(extracting));
    spawn(loop_, readOne(shared_from_this(), QPointer<AppModel>(&model), item.id));
}

void InboxPresentation::extractText(const std::vector<ScreenshotItem>& items, AppModel& model)
{
    assertMainThread();
    if (items.size() == 1) {
        showRecognizedText(items.front(), model);
        return;
    }
    if (textExtractionTask_)
        return;
    std::int64_t unavailable = 0;
    std::int64_t notDownloaded = 0;
    std::vector<QUuid> kept;
    for (const ScreenshotItem& item : items) {
        if (item.recognizedText || extractingTextIDs_.contains(item.id))
            continue;
        if (model.unavailableItemIDs().contains(item.id))
            ++unavailable;
        else if (model.evictedItemIDs().contains(item.id))
            ++notDownloaded;
        else
            kept.push_back(item.id);
    }
    if (const auto error = textExtractionError(unavailable, notDownloaded))
        model.reportError(*error, AppModel::ErrorScope::inbox);
    if (kept.empty())
        return;
    QSet<QUuid> extracting = extractingTextIDs_;
    for (const QUuid& id : kept)
        extracting.insert(id);
    setExtractingTextIDs(std::move(extracting));
    const auto total = static_cast<std::int64_t>(kept.size());
    setTextExtraction(TextExtractionBatch{total, 0});
    textExtractionTask_ = spawn(loop_, readBatch(shared_from_this(), QPointer<AppModel>(&model), std::move(kept), total));
}

std::optional<ScopedError> InboxPresentation::textExtractionError(std::int64_t unavailable, std::int64_t notDownloaded)
{
    QStringList sentences;
    if (notDownloaded > 0)
        //: Part of the message when Extract Text skipped screenshots whose images are in iCloud only. %lld is the number of such screenshots; translations vary with the number.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots have images that are in iCloud rather than on this Mac."),
                               {static_cast<long long>(notDownloaded)});
    if (unavailable > 0)
        //: Part of the message when Extract Text skipped screenshots whose files can’t be reached. %lld is the number of such screenshots; translations vary with the number.
        sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "%lld screenshots are on a disk or in a folder that isn’t available."),
                               {static_cast<long long>(unavailable)});
    if (sentences.isEmpty())
        return std::nullopt;
    //: Last sentence of the message when Extract Text skipped some screenshots.
    sentences << localized(QT_TRANSLATE_NOOP("Quillfern", "Their text wasn’t read."));
    //: Title of the alert when Extract Text over several screenshots couldn’t read some of them.
    return ScopedError::make(localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Read Every Screenshot")),
                             sentences.join(u' '));
}

void InboxPresentation::finishReading(const QUuid& id)
{
    QSet<QUuid> extracting = extractingTextIDs_;
    extracting.remove(id);
    setExtractingTextIDs(std::move(extracting));
}

Task<void> InboxPresentation::readOne(std::shared_ptr<InboxPresentation> self, QPointer<AppModel> model, QUuid id)
{
    if (model) {
        Task<void> reading = InboxModelActions::extractText(model, id);
        co_await std::move(reading);
    }
    self->finishReading(id);
}

Task<void> InboxPresentation::readBatch(std::shared_ptr<InboxPresentation> self, QPointer<AppModel> model,
                                        std::vector<QUuid> ids, std::int64_t total)
{
    for (const QUuid& id : ids) {
        // A model that is gone reads nothing more; the batch still ends and clears its progress.
        if (model) {
            Task<void> reading = InboxModelActions::extractText(model, id);
            co_await std::move(reading);
        }
        self->finishReading(id);
        if (self->textExtraction_) {
            TextExtractionBatch batch = *self->textExtraction_;
            ++batch.completed;
            self->setTextExtraction(batch);
        }
    }
    self->setTextExtraction(std::nullopt);
    self->textExtractionTask_.reset();
    //: Spoken when Extract Text over several screenshots has finished. %lld is the number of screenshots read; translations vary with the number.
    postAccessibilityAnnouncement(localized(QT_TRANSLATE_NOOP("Quillfern", "Read the text in %lld screenshots."),
                                            {static_cast<long long>(total)}),
                                  AnnouncementPriority::low);
}

} // namespace quillfern
