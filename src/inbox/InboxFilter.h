#pragma once

#include "inbox/InboxSearchIndex.h"
#include "records/ScreenshotItem.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

class QLocale;

namespace quillfern {


// Which records the Inbox lists: a search text as typed and a status scope. A plain value.
struct InboxFilter {
    enum class Scope { all, pending, temporary, saved, unavailable };

    QString text; // as typed, not trimmed
    Scope scope = Scope::all;

    // The records that pass, in the order given. Reads nothing but its arguments and the current
    // locale (searching ignores case and diacritics the way the person's language does).
    std::vector<ScreenshotItem> apply(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs) const;
    // The same as a list of ids.
    std::vector<QUuid> applyIDs(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs) const;
    // The same, comparing with the texts `index` keeps folded (the window's list keeps one).
    // Whether one record passes, as a pass over the list would judge it.
    bool passes(const ScreenshotItem& item, bool isUnavailable, InboxSearchIndex& index) const;
    std::vector<QUuid> applyIDs(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
                                InboxSearchIndex& index) const;
    // The same as the records' places in `items`, in list order.
    std::vector<std::size_t> applyPlaces(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
                                         InboxSearchIndex& index) const;
    // The same, walking only the records at `among` (places in `items`, in list order): what a
    // filter that narrows() one which kept exactly those records keeps.
    std::vector<std::size_t> applyPlaces(const std::vector<ScreenshotItem>& items, const std::vector<std::size_t>& among,
                                         const QSet<QUuid>& unavailableIDs, InboxSearchIndex& index) const;
    // Every record this filter keeps, `previous` keeps too, over any records: the same scope and a
    // query that holds the previous one, as when the person types on.
    bool narrows(const InboxFilter& previous) const;

    // The text with white space and line ends trimmed from both ends.
    QString query() const { return text.trimmed(); }
    // No scope and a blank text: every record passes.
    bool isEmpty() const { return scope == Scope::all && query().isEmpty(); }

    friend bool operator==(const InboxFilter&, const InboxFilter&) = default;
};

// A filter's pass over the records, taken a slice at a time: what InboxFilter::applyPlaces finds,
// spread over as many calls as the caller likes, so that a search through a long list never holds
// the window's thread for long. The records, their texts and the filter's other inputs must stay as
// they were from the first slice to the last: the owner starts a new pass when they change.
class InboxSearchPass final {
public:
    // Over the places `among` (in list order) when given, else over `count` places from the first.
    InboxSearchPass(const InboxFilter& filter, const std::vector<std::size_t>* among, std::size_t count,
                    InboxSearchIndex& index);
    // Looks at the next `budget` places at most, and stops at the end of a record once it has read
    // `textBudget` bytes of texts; true once every place has been looked at.
    bool advance(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs, InboxSearchIndex& index,
                 std::size_t budget, std::size_t textBudget);
    bool done() const { return next_ >= count_; }
    // The places kept, in list order, once done; the index remembers where the query stood in each.
    std::vector<std::size_t> finish(InboxSearchIndex& index);

private:
    InboxFilter::Scope scope_;
    QByteArray query_;
    std::optional<std::vector<std::size_t>> among_;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    // Where the last search found its query in each place of `among_`, when this one types on.
    std::vector<InboxSearchIndex::Hit> before_;
    std::size_t beforeLength_ = 0;
    std::vector<std::size_t> kept_;
    std::vector<InboxSearchIndex::Hit> hits_;
};

inline constexpr std::array kAllInboxFilterScopes = {InboxFilter::Scope::all, InboxFilter::Scope::pending,
                                                     InboxFilter::Scope::temporary, InboxFilter::Scope::saved,
                                                     InboxFilter::Scope::unavailable};

QString rawValue(InboxFilter::Scope scope);
std::optional<InboxFilter::Scope> inboxFilterScopeFromRawValue(const QString& raw);
// "All Screenshots", "Pending Screenshots"..., localized.
QString title(InboxFilter::Scope scope);

// Text as the search compares it: lower case in the current locale, decomposed, without
// non-spacing marks ("Café" and "CAFE" both give "cafe").
QString foldedForSearch(const QString& text);
// The same in `locale`, for folding off the main thread.
QString foldedForSearch(const QString& text, const QLocale& locale);

} // namespace quillfern
