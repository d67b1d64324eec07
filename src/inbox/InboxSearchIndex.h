#pragma once

#include "records/ScreenshotItem.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace quillfern {

class BackgroundRunner;

// Every record's searched texts as the Inbox search compares them (folded: lower case in the
// person's language, without accents, as UTF-8), kept ready so that a keystroke only compares.
// UTF-8 holds the texts screenshots mostly show in half the bytes of UTF-16: a keystroke reads
// every text of a long list, and reads half as much. The list
// tells it the records whenever they change: new and changed texts are folded on the background
// runner and handed back to the main thread. A search that comes first folds what it needs on the
// spot, so an answer never depends on how far the runner has got.
//
// A pass over a long list goes in slices (beginUpdate, then continueUpdate on later turns of the
// event loop), so that taking note of a first list of many thousands holds no turn for long;
// until a pass ends, a record it has not reached is folded when first searched, like any other.
//
// Each text is searched in its first kSearchedLength characters: recognized text holds a few
// thousand, and an outsized description from an old record file must not cost every keystroke.
// Main thread.
class InboxSearchIndex final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kSearchedLength = 65536;

    // One searched text, folded when `isFolded`; `isWaiting` while the runner folds it.
    struct Field {
        QString source;
        QByteArray folded;
        bool isFolded = false;
        bool isWaiting = false;
    };
    struct Entry {
        // The address `fileName` was taken from: while a record keeps the same one, its name is
        // known without being taken out of it again.
        QUrl url;
        Field fileName;
        std::optional<Field> description;
        std::optional<Field> recognizedText;
    };

    // Without a runner, texts are folded when first searched.
    explicit InboxSearchIndex(BackgroundRunner* runner = nullptr, QObject* parent = nullptr);
    // Folding still running is stopped; its results are dropped.
    ~InboxSearchIndex() override;

    // Takes note of the records as they stand: texts not folded yet go to the runner; records no
    // longer listed are forgotten. Linear in the records, without folding anything here; a record
    // unchanged at its place costs a comparison of its data. The whole pass at once.
    void update(const std::vector<ScreenshotItem>& items);
    // The same for one record that arrived or changed, and for one that left: constant time.
    void updateRecord(const ScreenshotItem& item);
    // The same for several records, their texts folded in as few jobs as a pass would use.
    void updateRecords(const std::vector<const ScreenshotItem*>& items);
    void forget(const QUuid& id);
    // The same pass in slices: beginUpdate starts it over the records as they stand, and each
    // continueUpdate, given the same list unchanged, takes the next slice. A change of the list
    // means a new pass (beginUpdate).
    void beginUpdate(const std::vector<ScreenshotItem>& items);
    void continueUpdate(const std::vector<ScreenshotItem>& items);
    // A pass has records left to take note of.
    bool isUpdating() const { return passAt_.has_value(); }
    // continueUpdate has work for a later turn: a pass under way, or, once the runner has handed
    // back every fold of a finished pass, the list's texts to lay out by place (textsAt), so that
    // the first search after the records changed reads them as later ones do.
    bool hasWorkLeft() const { return passAt_.has_value() || (rowsAt_.has_value() && waiting_ == 0); }
    // Places of the list whose texts are laid out and current.
    std::size_t laidOutCount() const;
    // The record's folded texts; any the runner has not handed back yet are folded now.
    const Entry& entry(const ScreenshotItem& item);
    // Drops everything folded for another language. A pass over many records asks once, then
    // takes each record's texts with entryInCurrentLocale: asking for the language costs more than
    // the lookup of a record.
    void followLocale();
    const Entry& entryInCurrentLocale(const ScreenshotItem& item);
    // The capture kind's label, folded.
    const QByteArray& kindLabel(CaptureKind kind);

    // A record's searched texts, folded, in the order a search reads them: file name, description,
    // recognized text, capture kind's label; empty where it has none.
    using Texts = std::array<std::string_view, 4>;
    // The texts of the record at `place` of the list, after followLocale. The index keeps them by
    // place, so that a search over a long list reads a table in list order rather than looking
    // each record up by its id; a place is looked up again only after the records or their texts
    // changed. `items` is the list the index is told of.
    const Texts& textsAt(const std::vector<ScreenshotItem>& items, std::size_t place);
    // The same for any record, looked up by its id.
    Texts texts(const ScreenshotItem& item);

    // Where a record's texts first hold a search's query: which of its texts, the byte the query
    // starts at, and the first bytes of that text after the query. A person typing on mostly adds
    // what already follows the query there: the next search sees it here, without reading a text
    // that lies elsewhere in memory for every record of a long list.
    struct Hit {
        static constexpr std::size_t kFollowing = 10;
        std::uint32_t offset = 0;
        std::uint8_t field = 0;
        std::uint8_t followingSize = 0;
        std::array<char, kFollowing> following{};

        std::string_view followingBytes() const { return {following.data(), followingSize}; }
    };
    // A search over the list tells what it kept (places in the list, in list order) and where it
    // found its folded query in each. A person types on: the next query begins with this one, and
    // can only start where this one starts or further on, so that search goes on from each hit
    // instead of reading every text again from its start.
    void rememberHits(QByteArray query, std::vector<std::size_t> places, std::vector<Hit> hits);
    void forgetHits();
    // The hits of the last search, one per place of `among`, and the length of its query, when
    // `among` is what it kept, `query` begins with its query and no record or text has changed
    // since; else none.
    struct GoOn {
        const std::vector<Hit>* hits = nullptr;
        std::size_t queryLength = 0;
    };
    std::optional<GoOn> hitsToGoOnFrom(const QByteArray& query, const std::vector<std::size_t>& among) const;
    // Asks the processor ahead for the bytes a search will read at `place`: from the hit `from`
    // on, or each text's start. A search reads each record's texts somewhere else in memory, and
    // without this waits on memory record after record.
    void prefetch(std::size_t place, const Hit* from) const;

    // Batches sent to the runner, or waiting to be, and not handed back yet.
    std::size_t waitingCount() const { return waiting_; }

signals:
    // The runner handed back the last fold while the list waits to be laid out: hasWorkLeft() again.
    void workReady();

private:
    // The texts of one record to fold; those already folded or waiting are left out.
    struct Source {
        QUuid id;
        std::optional<QString> fileName;
        std::optional<QString> description;
        std::optional<QString> recognizedText;
    };
    struct Folded {
        QUuid id;
        std::optional<Field> fileName;
        std::optional<Field> description;
        std::optional<Field> recognizedText;
    };

    // A record as the last update saw it, found by its id: a record arriving at the front or
    // leaving shifts every place, and must not make the others look changed.
    struct Seen {
        QUuid id;
        QUrl url;
        std::optional<QString> description;
        std::optional<QString> recognizedText;

        bool isSame(const ScreenshotItem& item) const;
    };

    // Notes the record as it stands, true when it was new or changed; its texts not folded yet
    // join `sources`.
    bool note(const ScreenshotItem& item, std::vector<Source>& sources);
    // Ends the pass: records no longer listed are forgotten.
    void finishPass(const std::vector<ScreenshotItem>& items);
    // Hands the batch to the runner, or queues it while enough are there.
    void send(std::vector<Source> sources);
    void submit(std::vector<Source> sources);
    void receive(const QString& localeName, std::vector<Folded> folded);

    BackgroundRunner* runner_ = nullptr;
    // The language the texts are folded for; `locale_` lets a keystroke see that it is unchanged
    // without making its name.
    QString localeName_;
    QLocale locale_;
    QHash<QUuid, Entry> entries_;
    QHash<QUuid, Seen> seen_;
    QHash<int, QByteArray> kindLabels_;
    // Counts every change of the records or of their folded texts: what the index keeps by place
    // (texts, hits) holds while it is unchanged.
    std::uint64_t generation_ = 1;
    struct Row {
        Texts texts;
        std::uint64_t generation = 0;
    };
    // The list's places up to the furthest one laid out or searched.
    std::vector<Row> rows_;
    Row& rowAt(std::size_t count, std::size_t place);
    // Where laying the list out by place goes on, once a pass has ended and its folds are back.
    std::optional<std::size_t> rowsAt_;
    // Lays out the next slice of the list by place; a record not folded yet is left to a search.
    void layOut(const std::vector<ScreenshotItem>& items);
    struct Hits {
        QByteArray query;
        std::uint64_t generation = 0;
        std::vector<std::size_t> places;
        std::vector<Hit> hits;
    };
    std::optional<Hits> lastHits_;
    std::size_t waiting_ = 0;
    std::deque<std::vector<Source>> queued_;
    // Where the pass under way goes on in the list; none between passes.
    std::optional<std::size_t> passAt_;
    std::stop_source stop_;
};

} // namespace quillfern
