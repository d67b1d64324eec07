#include "inbox/InboxSearchIndex.h"

#include "inbox/InboxFilter.h"
#include "platform/BackgroundRunner.h"
#include "platform/MainThread.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <utility>

namespace quillfern {
namespace {

using Field = InboxSearchIndex::Field;

// Records folded per job: a load of thousands spreads over the runner's workers.
constexpr std::size_t kRecordsPerJob = 250;
// One slice of a pass ends after this many new or changed records (each costs its entries and a
// place in a job), or after this many records looked at in all (an unchanged one costs a lookup).
constexpr std::size_t kNotedPerSlice = 128;
constexpr std::size_t kLookedAtPerSlice = 2500;
// Jobs on the runner at once; the rest wait their turn, so that the folds of a long list come back
// a few at a time, not all in one turn of the event loop.
constexpr std::size_t kJobsOnTheRunner = 4;

Field folded(const QString& text, const QLocale& locale)
{
    const QString searched = text.size() > InboxSearchIndex::kSearchedLength
                                 ? text.first(InboxSearchIndex::kSearchedLength)
                                 : text;
    return Field{text, foldedForSearch(searched, locale).toUtf8(), true, false};
}

bool sameData(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// Whether the field holds `text`; when not, it becomes the unfolded field of `text`. Records share
// their strings with the model's copies until they change, so an unchanged text is known by its
// data before its characters; an equal copy is adopted, so the next pass knows it by its data.
bool keep(Field& field, const QString& text)
{
    if (sameData(field.source, text))
        return true;
    if (field.source == text) {
        field.source = text;
        return true;
    }
    field = Field{text, QByteArray(), false, false};
    return false;
}

// Whether the field still holds `text`; when not, it becomes the unfolded field of `text`, or none.
bool keep(std::optional<Field>& field, const std::optional<QString>& text)
{
    if (!text) {
        const bool had = field.has_value();
        field.reset();
        return !had;
    }
    if (!field) {
        field = Field{*text, QByteArray(), false, false};
        return false;
    }
    return keep(*field, *text);
}

// Whether two URLs share their data, so that one is known to be the other unchanged. QUrl shows
// its shared data only through a non-const accessor, which neither detaches nor writes.
bool sameData(const QUrl& a, const QUrl& b)
{
    return const_cast<QUrl&>(a).data_ptr() == const_cast<QUrl&>(b).data_ptr();
}

// Whether the entry still holds the record's texts as they were.
bool keepRecord(InboxSearchIndex::Entry& entry, const ScreenshotItem& item)
{
    bool kept = true;
    // Every keystroke looks at every record: an address it has seen costs no new file name. Known
    // by its data alone, without reading it: one read less of memory per record and keystroke.
    if (!sameData(entry.url, item.url)) {
        kept = keep(entry.fileName, item.url.fileName());
        entry.url = item.url;
    }
    kept = keep(entry.description, item.imageDescription) && kept;
    return keep(entry.recognizedText, item.recognizedText) && kept;
}

// The field's text when it is neither folded nor on its way; marks it as on its way.
std::optional<QString> toSend(Field& field)
{
    if (field.isFolded || field.isWaiting)
        return std::nullopt;
    field.isWaiting = true;
    return field.source;
}

std::optional<QString> toSend(std::optional<Field>& field)
{
    return field ? toSend(*field) : std::nullopt;
}

void foldNow(Field& field)
{
    if (!field.isFolded)
        field = folded(field.source, QLocale());
}

// A result is taken only for the text it was folded from.
void install(Field& field, const std::optional<Field>& result)
{
    if (!result || field.isFolded || !(sameData(field.source, result->source) || field.source == result->source))
        return;
    field.folded = result->folded;
    field.isFolded = true;
    field.isWaiting = false;
}

void install(std::optional<Field>& field, const std::optional<Field>& result)
{
    if (field)
        install(*field, result);
}

} // namespace

InboxSearchIndex::InboxSearchIndex(BackgroundRunner* runner, QObject* parent)
    : QObject(parent)
    , runner_(runner)
    , localeName_(QLocale().name())
    , locale_(QLocale())
{
}

InboxSearchIndex::~InboxSearchIndex()
{
    stop_.request_stop();
}

void InboxSearchIndex::followLocale()
{
    assertMainThread();
    const QLocale locale;
    if (locale == locale_)
        return;
    locale_ = locale;
    const QString name = locale.name();
    if (name == localeName_)
        return;
    entries_.clear();
    seen_.clear();
    kindLabels_.clear();
    ++generation_;
    localeName_ = name;
    // A pass under way starts over: what it took note of is gone.
    if (passAt_)
        passAt_ = 0;
}

bool InboxSearchIndex::Seen::isSame(const ScreenshotItem& item) const
{
    const auto sameText = [](const std::optional<QString>& a, const std::optional<QString>& b) {
        return a.has_value() == b.has_value() && (!a || sameData(*a, *b));
    };
    // A held copy keeps its data alive, so equal data means the same, unchanged text.
    return id == item.id && sameData(url, item.url)
           && sameText(description, item.imageDescription) && sameText(recognizedText, item.recognizedText);
}

void InboxSearchIndex::update(const std::vector<ScreenshotItem>& items)
{
    beginUpdate(items);
    while (isUpdating())
        continueUpdate(items);
}

void InboxSearchIndex::beginUpdate(const std::vector<ScreenshotItem>& items)
{
    assertMainThread();
    followLocale();
    // The list changed: what is kept by place is looked up again.
    ++generation_;
    rowsAt_.reset();
    // Room for every record at once: growing by rehashing thousands of entries would take a turn.
    seen_.reserve(static_cast<qsizetype>(items.size()));
    entries_.reserve(static_cast<qsizetype>(items.size()));
    passAt_ = 0;
}

void InboxSearchIndex::continueUpdate(const std::vector<ScreenshotItem>& items)
{
    assertMainThread();
    if (!passAt_) {
        if (rowsAt_ && waiting_ == 0)
            layOut(items);
        return;
    }
    followLocale();
    std::vector<Source> sources;
    std::size_t noted = 0;
    std::size_t at = *passAt_;
    const std::size_t end = std::min(items.size(), at + kLookedAtPerSlice);
    for (; at < end && noted < kNotedPerSlice; ++at) {
        if (note(items[at], sources))
            ++noted;
        if (sources.size() == kRecordsPerJob)
            send(std::exchange(sources, {}));
    }
    if (!sources.empty())
        send(std::move(sources));
    passAt_ = at;
    if (at >= items.size())
        finishPass(items);
}

void InboxSearchIndex::finishPass(const std::vector<ScreenshotItem>& items)
{
    passAt_.reset();
    // Without a runner nothing is folded ahead of a search, and there is nothing to lay out.
    if (runner_)
        rowsAt_ = 0;
    // Records no longer listed are forgotten once they are a quarter of the list: a removal then
    // costs its share of one pass, not a pass each.
    const std::size_t slack = items.size() / 4 + 16;
    if (std::size_t(seen_.size()) > items.size() + slack || std::size_t(entries_.size()) > items.size() + slack) {
        QSet<QUuid> listed;
        listed.reserve(static_cast<qsizetype>(items.size()));
        for (const ScreenshotItem& item : items)
            listed.insert(item.id);
        ++generation_;
        entries_.removeIf([&](const QHash<QUuid, Entry>::iterator& it) { return !listed.contains(it.key()); });
        seen_.removeIf([&](const QHash<QUuid, Seen>::iterator& it) { return !listed.contains(it.key()); });
    }
}

bool InboxSearchIndex::note(const ScreenshotItem& item, std::vector<Source>& sources)
{
    // A change of one record among thousands: the others are known by their data, without
    // looking at their texts.
    Seen& seen = seen_[item.id];
    if (seen.isSame(item))
        return false;
    seen = Seen{item.id, item.url, item.imageDescription, item.recognizedText};
    Entry& entry = entries_[item.id];
    if (!keepRecord(entry, item))
        ++generation_;
    if (!runner_)
        return true;
    Source source{item.id, toSend(entry.fileName), toSend(entry.description), toSend(entry.recognizedText)};
    if (source.fileName || source.description || source.recognizedText)
        sources.push_back(std::move(source));
    return true;
}

void InboxSearchIndex::updateRecord(const ScreenshotItem& item)
{
    updateRecords({&item});
}

void InboxSearchIndex::updateRecords(const std::vector<const ScreenshotItem*>& items)
{
    assertMainThread();
    followLocale();
    // Records came, went or moved: what is kept by place is looked up again.
    ++generation_;
    std::vector<Source> sources;
    for (const ScreenshotItem* item : items) {
        note(*item, sources);
        if (sources.size() == kRecordsPerJob)
            send(std::exchange(sources, {}));
    }
    if (!sources.empty())
        send(std::move(sources));
}

void InboxSearchIndex::forget(const QUuid& id)
{
    assertMainThread();
    entries_.remove(id);
    seen_.remove(id);
    ++generation_;
}

void InboxSearchIndex::send(std::vector<Source> sources)
{
    if (waiting_ - queued_.size() >= kJobsOnTheRunner) {
        ++waiting_;
        queued_.push_back(std::move(sources));
        return;
    }
    ++waiting_;
    submit(std::move(sources));
}

void InboxSearchIndex::submit(std::vector<Source> sources)
{
    runner_->run(
        [sources = std::move(sources), locale = QLocale()](std::stop_token stop) {
            std::vector<Folded> result;
            result.reserve(sources.size());
            for (const Source& source : sources) {
                if (stop.stop_requested())
                    break;
                Folded record{source.id, std::nullopt, std::nullopt, std::nullopt};
                if (source.fileName)
                    record.fileName = folded(*source.fileName, locale);
                if (source.description)
                    record.description = folded(*source.description, locale);
                if (source.recognizedText)
                    record.recognizedText = folded(*source.recognizedText, locale);
                result.push_back(std::move(record));
            }
            return result;
        },
        this, [this, localeName = localeName_](std::vector<Folded> result) { receive(localeName, std::move(result)); },
        stop_.get_token());
}

void InboxSearchIndex::receive(const QString& localeName, std::vector<Folded> result)
{
    assertMainThread();
    --waiting_;
    if (!queued_.empty()) {
        submit(std::move(queued_.front()));
        queued_.pop_front();
    }
    if (localeName != localeName_)
        return;
    for (const Folded& record : result) {
        const auto found = entries_.find(record.id);
        if (found == entries_.end())
            continue;
        install(found->fileName, record.fileName);
        install(found->description, record.description);
        install(found->recognizedText, record.recognizedText);
    }
    if (waiting_ == 0 && rowsAt_ && !passAt_)
        emit workReady();
}

const InboxSearchIndex::Entry& InboxSearchIndex::entry(const ScreenshotItem& item)
{
    followLocale();
    return entryInCurrentLocale(item);
}

const InboxSearchIndex::Entry& InboxSearchIndex::entryInCurrentLocale(const ScreenshotItem& item)
{
    Entry& entry = entries_[item.id];
    if (!keepRecord(entry, item))
        ++generation_;
    foldNow(entry.fileName);
    if (entry.description)
        foldNow(*entry.description);
    if (entry.recognizedText)
        foldNow(*entry.recognizedText);
    return entry;
}

InboxSearchIndex::Texts InboxSearchIndex::texts(const ScreenshotItem& item)
{
    const auto view = [](const QByteArray& text) {
        return std::string_view(text.constData(), static_cast<std::size_t>(text.size()));
    };
    const Entry& folded = entryInCurrentLocale(item);
    return {view(folded.fileName.folded), folded.description ? view(folded.description->folded) : std::string_view(),
            folded.recognizedText ? view(folded.recognizedText->folded) : std::string_view(),
            item.captureKind ? view(kindLabel(*item.captureKind)) : std::string_view()};
}

InboxSearchIndex::Row& InboxSearchIndex::rowAt(std::size_t count, std::size_t place)
{
    if (rows_.size() > count)
        rows_.resize(count);
    // Room for the whole list, but its memory is touched only as places are reached: at tens of
    // thousands of records, fresh memory for all of them at once holds a turn on its own.
    if (rows_.capacity() < count)
        rows_.reserve(std::max(count, rows_.capacity() * 2));
    if (rows_.size() <= place)
        rows_.resize(place + 1);
    return rows_[place];
}

const InboxSearchIndex::Texts& InboxSearchIndex::textsAt(const std::vector<ScreenshotItem>& items, std::size_t place)
{
    Row& row = rowAt(items.size(), place);
    if (row.generation != generation_) {
        row.texts = texts(items[place]);
        // Looking the record up may have found it changed: its row holds what was found.
        row.generation = generation_;
    }
    return row.texts;
}

void InboxSearchIndex::prefetch(std::size_t place, const Hit* from) const
{
    if (place >= rows_.size() || rows_[place].generation != generation_)
        return;
    const Texts& texts = rows_[place].texts;
    if (!from) {
        for (const std::string_view text : texts) {
            if (!text.empty())
                __builtin_prefetch(text.data());
        }
        return;
    }
    // A search going on reads on from the hit, often for a few hundred bytes.
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kLines = 4;
    const std::string_view text = texts[from->field];
    for (std::size_t at = from->offset; at < text.size() && at < from->offset + kLines * kLine; at += kLine)
        __builtin_prefetch(text.data() + at);
}

void InboxSearchIndex::layOut(const std::vector<ScreenshotItem>& items)
{
    followLocale();
    std::size_t at = *rowsAt_;
    const std::size_t end = std::min(items.size(), at + kLookedAtPerSlice);
    for (; at < end; ++at) {
        const ScreenshotItem& item = items[at];
        const auto found = entries_.constFind(item.id);
        const auto folded = [](const std::optional<Field>& field) { return !field || field->isFolded; };
        // Folding here would hold the turn: a record the runner has not folded (it changed since,
        // or the language did) is folded by the search that first reads it.
        if (found == entries_.cend() || !found->fileName.isFolded || !folded(found->description)
            || !folded(found->recognizedText))
            continue;
        textsAt(items, at);
    }
    if (at >= items.size())
        rowsAt_.reset();
    else
        rowsAt_ = at;
}

std::size_t InboxSearchIndex::laidOutCount() const
{
    return static_cast<std::size_t>(
        std::count_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.generation == generation_; }));
}

void InboxSearchIndex::rememberHits(QByteArray query, std::vector<std::size_t> places, std::vector<Hit> hits)
{
    lastHits_ = Hits{std::move(query), generation_, std::move(places), std::move(hits)};
}

void InboxSearchIndex::forgetHits()
{
    lastHits_.reset();
}

std::optional<InboxSearchIndex::GoOn> InboxSearchIndex::hitsToGoOnFrom(const QByteArray& query,
                                                                       const std::vector<std::size_t>& among) const
{
    if (!lastHits_ || lastHits_->generation != generation_ || !query.startsWith(lastHits_->query)
        || lastHits_->places != among)
        return std::nullopt;
    return GoOn{&lastHits_->hits, static_cast<std::size_t>(lastHits_->query.size())};
}

const QByteArray& InboxSearchIndex::kindLabel(CaptureKind kind)
{
    auto found = kindLabels_.find(static_cast<int>(kind));
    if (found == kindLabels_.end())
        found = kindLabels_.insert(static_cast<int>(kind), foldedForSearch(label(kind)).toUtf8());
    return *found;
}

} // namespace quillfern
