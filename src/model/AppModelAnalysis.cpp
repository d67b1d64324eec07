// Text recognition and description tasks: starting, sharing, limiting, cancelling and finishing the
// analysis of each record, the busy retry, Extract Text and the text the popup's Copy Text shares.

#include "model/AppModel.h"

#include "platform/MainThread.h"
#include "records/ModelAnswerText.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace quillfern {

namespace {

// How long a busy model asks to be left alone: until its retry date, or 5 s when it names none,
// held between 1 and 30 s.
Duration busyRetryWait(const AnalysisError::Busy& busy, Date now)
{
    const double seconds = busy.retryAfter ? busy.retryAfter->secondsSince(now) : 5.0;
    return secondsToDuration(std::clamp(seconds, 1.0, 30.0));
}

const AnalysisError::Busy* busyFailure(const DescribeOutcome& outcome)
{
    if (outcome.kind != DescribeOutcome::Kind::failure || !outcome.error)
        return nullptr;
    return outcome.error->as<AnalysisError::Busy>();
}

} // namespace

void AppModel::startAnalysis(const ScreenshotItem& item)
{
    assertMainThread();
    if (analyzingIDs_.contains(item.id) || evictedItemIDs_.contains(item.id))
        return;
    const QUuid generation = QUuid::createUuid();
    analysisGenerations_.insert(item.id, generation);
    QSet<QUuid> analyzing = analyzingIDs_;
    analyzing.insert(item.id);
    setAnalyzingIDs(std::move(analyzing));
    analysisTasks_.insert(item.id, spawn(*runtime_.loop, runAnalysis(QPointer<AppModel>(this), item.id, generation)));
}

void AppModel::finishAnalysis(const QUuid& id, const QUuid& generation)
{
    assertMainThread();
    // A late finish of an analysis cancelled, or cancelled and started again, ends nothing.
    const auto current = analysisGenerations_.constFind(id);
    if (current == analysisGenerations_.constEnd() || *current != generation)
        return;
    analysisGenerations_.erase(current);
    analysisTasks_.remove(id);
    QSet<QUuid> analyzing = analyzingIDs_;
    analyzing.remove(id);
    setAnalyzingIDs(std::move(analyzing));
}

Task<void> AppModel::runAnalysis(QPointer<AppModel> model, QUuid id, QUuid generation)
{
    CurrentStopTokenAwaitable currentToken;
    const std::stop_token stop = co_await currentToken;
    const auto finish = [&model, &id, &generation] {
        if (model)
            model->finishAnalysis(id, generation);
    };
    if (!model)
        co_return;
    const std::optional<ScreenshotItem> item = model->firstItem(id);
    if (!item) {
        finish();
        co_return;
    }
    auto reading = model->recognizeText(*item);
    const std::optional<QString> text = co_await reading;
    if (stop.stop_requested() || !model) {
        finish();
        co_return;
    }
    if (text)
        model->storeRecognizedText(id, *text);
    if (!model->indexOfItem(id)) {
        finish();
        co_return;
    }

    // Turned off, or this computer can't describe: the text stays, and no failure is recorded.
    model->refreshIntelligenceAvailability();
    if (!model || model->intelligenceUnavailability_) {
        finish();
        co_return;
    }

    auto acquiring = model->modelGate_.acquire();
    const bool slot = co_await acquiring;
    if (!model)
        co_return;
    if (!slot) {
        finish();
        co_return;
    }
    const auto release = [&model] {
        if (model)
            model->modelGate_.release();
    };
    if (stop.stop_requested()) {
        release();
        finish();
        co_return;
    }

    DescribeOutcome outcome;
    // One attempt, and one more when the model is busy, both holding the slot.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The file as it is now: a decision with a typed name, or a move, may have renamed it
        // while this task waited for the text or for its slot.
        const std::optional<QUrl> url = model->currentURL(id);
        if (!url) {
            release();
            finish();
            co_return;
        }
        auto describing = describeOnce(model->dependencies_.analyzer, *url, text);
        outcome = co_await describing;
        if (!model)
            co_return;
        const AnalysisError::Busy* busy = busyFailure(outcome);
        if (!busy || attempt == 1 || stop.stop_requested())
            break;
        auto waiting = sleepFor(busyRetryWait(*busy, model->dependencies_.now()));
        const bool slept = co_await waiting;
        // Whether the wait ended early or not, only a cancellation stops the second attempt.
        (void)slept;
        if (!model)
            co_return;
        if (stop.stop_requested())
            break;
    }
    const std::optional<std::size_t> index = model->indexOfItem(id);
    if (stop.stop_requested() || !index || outcome.kind == DescribeOutcome::Kind::cancelled) {
        release();
        finish();
        co_return;
    }
    model->storeDescribeOutcome(*index, outcome);
    model->scheduleSave();
    release();
    finish();
}

Task<DescribeOutcome> AppModel::describeOnce(std::shared_ptr<ScreenshotAnalyzing> analyzer, QUrl url,
                                             std::optional<QString> text)
{
    if (!analyzer)
        co_return DescribeOutcome::cancelled();
    std::exception_ptr thrown;
    try {
        auto describing = analyzer->describe(std::move(url), std::move(text));
        ScreenshotAnalysisResult result = co_await describing;
        co_return DescribeOutcome::success(std::move(result));
    } catch (...) {
        thrown = std::current_exception();
    }
    // A cancellation is no failure.
    if (const std::optional<AnalysisError> error = AnalysisError::fromError(thrown))
        co_return DescribeOutcome::failure(*error);
    co_return DescribeOutcome::cancelled();
}

void AppModel::storeDescribeOutcome(std::size_t position, const DescribeOutcome& outcome)
{
    ScreenshotItem item = items_[position];
    if (outcome.kind == DescribeOutcome::Kind::success && outcome.result) {
        // The answer is outside text: what could disguise or flood the name and the description
        // never reaches the record. An answer with nothing left is no answer.
        const std::optional<QString> description = ModelAnswerText::storedDescription(outcome.result->description);
        const std::optional<QString> name = ModelAnswerText::storedSuggestedName(outcome.result->filename);
        if (!description || !name) {
            storeDescribeOutcome(position, DescribeOutcome::failure(AnalysisError::invalidResponse()));
            return;
        }
        item.imageDescription = description;
        item.suggestedName = name;
        item.analysisFailure.reset();
        item.analysisRetryable.reset();
        setItem(position, std::move(item));
        return;
    }
    if (outcome.kind != DescribeOutcome::Kind::failure || !outcome.error)
        return;
    std::optional<std::pair<AnalysisFailureCode, bool>> failure = std::visit(
        [this](const auto& error) -> std::optional<std::pair<AnalysisFailureCode, bool>> {
            using Case = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Case, AnalysisError::Unavailable>) {
                // Not the screenshot's failure: it is analysed again when the model comes back,
                // which only a record without a failure is.
                modelWasUnavailable_ = true;
                return std::nullopt;
            } else if constexpr (std::is_same_v<Case, AnalysisError::Busy>) {
                return std::pair{AnalysisFailureCode::busy, true};
            } else if constexpr (std::is_same_v<Case, AnalysisError::Other>) {
                return std::pair{AnalysisFailureCode::other, error.retryable};
            } else if constexpr (std::is_same_v<Case, AnalysisError::ContentBlocked>) {
                return std::pair{AnalysisFailureCode::contentBlocked, false};
            } else if constexpr (std::is_same_v<Case, AnalysisError::TooMuchContent>) {
                return std::pair{AnalysisFailureCode::tooMuchContent, false};
            } else if constexpr (std::is_same_v<Case, AnalysisError::UnsupportedLanguage>) {
                return std::pair{AnalysisFailureCode::unsupportedLanguage, false};
            } else {
                static_assert(std::is_same_v<Case, AnalysisError::InvalidResponse>);
                return std::pair{AnalysisFailureCode::invalidResponse, true};
            }
        },
        outcome.error->value);
    if (!failure) {
        if (item.analysisFailure || item.analysisRetryable) {
            item.analysisFailure.reset();
            item.analysisRetryable.reset();
            setItem(position, std::move(item));
        }
        return;
    }
    item.analysisFailure = failure->first;
    item.analysisRetryable = failure->second;
    setItem(position, std::move(item));
}

void AppModel::storeRecognizedText(const QUuid& id, const QString& text)
{
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index || items_[*index].recognizedText == text)
        return;
    ScreenshotItem item = items_[*index];
    item.recognizedText = text;
    setItem(*index, std::move(item));
    scheduleSave();
}

Task<std::optional<QString>> AppModel::recognizeText(const ScreenshotItem& item)
{
    assertMainThread();
    return textOf(recognition(item));
}

Task<std::optional<QString>> AppModel::textOf(Task<RecognizedText> reading)
{
    const RecognizedText read = co_await reading;
    co_return read.text;
}

Task<RecognizedText> AppModel::recognition(const ScreenshotItem& item)
{
    return recognizing(QPointer<AppModel>(this), item);
}

Task<RecognizedText> AppModel::recognizing(QPointer<AppModel> model, ScreenshotItem item)
{
    if (!model)
        co_return RecognizedText{};
    if (item.recognizedText)
        co_return RecognizedText{item.recognizedText, true};
    SharedTask<RecognizedText> shared = model->ocrTasks_.value(item.id);
    if (!shared.isValid()) {
        shared = SharedTask<RecognizedText>::start(*model->runtime_.loop, runRecognition(model, item.id));
        model->ocrTasks_.insert(item.id, shared);
    }
    auto waiting = shared.result();
    const std::optional<RecognizedText> read = co_await waiting;
    // Every waiter hears of the end at once; the first to do so forgets the recognition.
    if (model && shared.isFinished()) {
        if (const auto entry = model->ocrTasks_.constFind(item.id); entry != model->ocrTasks_.constEnd() && *entry == shared)
            model->ocrTasks_.erase(entry);
    }
    co_return read.value_or(RecognizedText{});
}

Task<RecognizedText> AppModel::runRecognition(QPointer<AppModel> model, QUuid id)
{
    CurrentStopTokenAwaitable currentToken;
    const std::stop_token stop = co_await currentToken;
    if (!model)
        co_return RecognizedText{};
    auto acquiring = model->ocrGate_.acquire();
    const bool slot = co_await acquiring;
    if (!slot || !model)
        co_return RecognizedText{};
    // The file as it is when the slot comes: it may have been renamed while this waited.
    const std::optional<QUrl> url = model->currentURL(id);
    std::shared_ptr<ScreenshotAnalyzing> analyzer = model->dependencies_.analyzer;
    if (stop.stop_requested() || !url || !analyzer) {
        model->ocrGate_.release();
        co_return RecognizedText{};
    }
    auto job = [analyzer, file = *url](std::stop_token token) { return analyzer->recognizeFile(file, token); };
    auto reading = inBackground(model->runtime_.runner->forVolumeOf(url->toLocalFile()), std::move(job));
    RecognizedText read = co_await reading;
    if (model)
        model->ocrGate_.release();
    // Stopped: whatever came back is no complete reading.
    if (stop.stop_requested())
        co_return RecognizedText{};
    co_return read;
}

Task<void> AppModel::extractText(const QUuid& id)
{
    assertMainThread();
    return extractingText(QPointer<AppModel>(this), id);
}

Task<void> AppModel::extractingText(QPointer<AppModel> model, QUuid id)
{
    if (!model)
        co_return;
    const std::optional<ScreenshotItem> item = model->firstItem(id);
    if (!item || item->recognizedText || model->evictedItemIDs_.contains(id))
        co_return;
    auto reading = model->recognition(*item);
    const RecognizedText read = co_await reading;
    if (!model)
        co_return;
    const std::optional<ScreenshotItem> now = model->firstItem(id);
    // The image read is no longer the record's: its file was replaced while it was read.
    if (!now || now->recognizedText || now->fileIdentity != item->fileIdentity)
        co_return;
    // "" says the image was read and holds no text; an image not read whole says nothing.
    if (read.text)
        model->storeRecognizedText(id, *read.text);
    else if (read.isComplete)
        model->storeRecognizedText(id, QString());
}

std::optional<ScreenshotItem> AppModel::firstItem(const QUuid& id) const
{
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return std::nullopt;
    return items_[*index];
}

std::optional<QUrl> AppModel::currentURL(const QUuid& id) const
{
    const std::optional<std::size_t> index = indexOfItem(id);
    if (!index)
        return std::nullopt;
    return items_[*index].url;
}

} // namespace quillfern
