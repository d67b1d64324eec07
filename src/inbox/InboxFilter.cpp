#include "inbox/InboxFilter.h"

#include "inbox/InboxSearchIndex.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quillfern {
namespace {

bool passesScope(const ScreenshotItem& item, bool isUnavailable, InboxFilter::Scope scope)
{
    using Scope = InboxFilter::Scope;
    using State = ScreenshotItem::State;
    switch (scope) {
    case Scope::all:
        return true;
    case Scope::pending:
        return !isUnavailable && item.state == State::pending;
    case Scope::temporary:
        return !isUnavailable && item.state == State::temporary;
    case Scope::saved:
        return !isUnavailable && item.state == State::permanent;
    case Scope::unavailable:
        return isUnavailable;
    }
    return false;
}

// The query as the index keeps the texts: folded, in UTF-8.
QByteArray foldedQuery(const InboxFilter& filter)
{
    return foldedForSearch(filter.query()).toUtf8();
}

using Hit = InboxSearchIndex::Hit;
using Texts = InboxSearchIndex::Texts;

// A hit of a query `queryLength` bytes long at byte `at` of the record's text `field`.
Hit hitAt(const Texts& texts, std::size_t field, std::size_t at, std::size_t queryLength)
{
    Hit hit{static_cast<std::uint32_t>(at), static_cast<std::uint8_t>(field)};
    const std::string_view following = texts[field].substr(at + queryLength, Hit::kFollowing);
    hit.followingSize = static_cast<std::uint8_t>(following.size());
    std::copy(following.begin(), following.end(), hit.following.begin());
    return hit;
}

// The first place, from text `from` on, where the record's folded texts hold the folded query.
// Both are UTF-8, which never starts a character inside another, so a match of bytes is a match of
// whole characters.
std::optional<Hit> firstHit(const Texts& texts, std::string_view query, std::size_t from = 0)
{
    for (std::size_t field = from; field < texts.size(); ++field) {
        if (const std::size_t at = texts[field].find(query); at != std::string_view::npos)
            return hitAt(texts, field, at, query.size());
    }
    return std::nullopt;
}

// The same for a query that begins with the one found at `from`: it can only start there or
// further on.
std::optional<Hit> nextHit(const Texts& texts, std::string_view query, const Hit& from)
{
    if (const std::size_t at = texts[from.field].find(query, from.offset); at != std::string_view::npos)
        return hitAt(texts, from.field, at, query.size());
    return firstHit(texts, query, std::size_t(from.field) + 1);
}

// The query still starts at `from`, found there for its first `foundLength` bytes, when what was
// typed since follows it there: known from the hit alone, without reading the record's texts.
bool followsInPlace(std::string_view query, std::size_t foundLength, const Hit& from)
{
    return from.followingBytes().starts_with(query.substr(foundLength));
}

std::optional<Hit> hitInPlace(std::string_view query, std::size_t foundLength, const Hit& from)
{
    if (!followsInPlace(query, foundLength, from))
        return std::nullopt;
    const std::string_view typed = query.substr(foundLength);
    const std::string_view following = from.followingBytes();
    Hit hit = from;
    hit.followingSize = static_cast<std::uint8_t>(following.size() - typed.size());
    std::copy(following.begin() + static_cast<std::ptrdiff_t>(typed.size()), following.end(), hit.following.begin());
    return hit;
}

// The index follows the current language before the first record is matched.
bool matches(const ScreenshotItem& item, std::string_view foldedQuery, InboxSearchIndex& index)
{
    return firstHit(index.texts(item), foldedQuery).has_value();
}

// Walks the records in their order and keeps those that pass.
template <class Keep>
void walk(const InboxFilter& filter, const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
          InboxSearchIndex& index, Keep keep)
{
    if (filter.isEmpty()) {
        for (const ScreenshotItem& item : items)
            keep(item);
        return;
    }
    const QByteArray query = foldedQuery(filter);
    const std::string_view folded(query.constData(), static_cast<std::size_t>(query.size()));
    index.followLocale();
    for (const ScreenshotItem& item : items) {
        if (!passesScope(item, unavailableIDs.contains(item.id), filter.scope))
            continue;
        if (folded.empty() || matches(item, folded, index))
            keep(item);
    }
}

} // namespace

InboxSearchPass::InboxSearchPass(const InboxFilter& filter, const std::vector<std::size_t>* among,
                                 std::size_t count, InboxSearchIndex& index)
    : scope_(filter.scope)
    , query_(filter.query().isEmpty() ? QByteArray() : foldedQuery(filter))
    , among_(among ? std::optional(*among) : std::nullopt)
    , count_(among ? among->size() : count)
{
    if (query_.isEmpty())
        return;
    index.followLocale();
    if (among) {
        if (const std::optional<InboxSearchIndex::GoOn> goOn = index.hitsToGoOnFrom(query_, *among)) {
            before_ = *goOn->hits;
            beforeLength_ = goOn->queryLength;
        }
        hits_.reserve(among->size());
    }
}

bool InboxSearchPass::advance(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
                              InboxSearchIndex& index, std::size_t budget, std::size_t textBudget)
{
    std::size_t read = 0;
    // Without a query no text is read, and every place costs next to nothing.
    if (query_.isEmpty())
        budget = textBudget = std::numeric_limits<std::size_t>::max();
    const std::string_view folded(query_.constData(), static_cast<std::size_t>(query_.size()));
    const bool goesOn = !before_.empty();
    const auto visit = [&](std::size_t place, const Hit* from) {
        const ScreenshotItem& item = items[place];
        if (scope_ != InboxFilter::Scope::all && !passesScope(item, unavailableIDs.contains(item.id), scope_))
            return;
        if (folded.empty()) {
            kept_.push_back(place);
            return;
        }
        std::optional<Hit> hit = from ? hitInPlace(folded, beforeLength_, *from) : std::nullopt;
        if (!hit) {
            const Texts& texts = index.textsAt(items, place);
            for (const std::string_view text : texts)
                read += text.size();
            hit = from ? nextHit(texts, folded, *from) : firstHit(texts, folded);
        }
        if (!hit)
            return;
        kept_.push_back(place);
        hits_.push_back(*hit);
    };
    // Records far enough ahead that their texts are in the cache when the search reaches them:
    // those it must read, not those whose hit alone answers.
    constexpr std::size_t ahead = 16;
    const std::size_t end = budget >= count_ - next_ ? count_ : next_ + budget;
    if (!among_) {
        for (; next_ < end && read < textBudget; ++next_) {
            if (!folded.empty())
                index.prefetch(next_ + ahead, nullptr);
            visit(next_, nullptr);
        }
    } else {
        for (; next_ < end && read < textBudget; ++next_) {
            if (const std::size_t next = next_ + ahead; !folded.empty() && next < among_->size()) {
                const Hit* from = goesOn ? &before_[next] : nullptr;
                if (!from || !followsInPlace(folded, beforeLength_, *from))
                    index.prefetch((*among_)[next], from);
            }
            visit((*among_)[next_], goesOn ? &before_[next_] : nullptr);
        }
    }
    return done();
}

std::vector<std::size_t> InboxSearchPass::finish(InboxSearchIndex& index)
{
    // The index remembers where the query was found in each record kept, and a search for a query
    // typed on from this one, over the records this one kept, goes on from there.
    if (query_.isEmpty())
        index.forgetHits();
    else
        index.rememberHits(query_, kept_, std::move(hits_));
    return std::move(kept_);
}

namespace {

// The places of `items` (or of those at `among`) that pass, in list order, in one pass.
std::vector<std::size_t> searchPlaces(const InboxFilter& filter, const std::vector<ScreenshotItem>& items,
                                      const std::vector<std::size_t>* among, const QSet<QUuid>& unavailableIDs,
                                      InboxSearchIndex& index)
{
    InboxSearchPass pass(filter, among, items.size(), index);
    pass.advance(items, unavailableIDs, index, std::numeric_limits<std::size_t>::max(),
                 std::numeric_limits<std::size_t>::max());
    return pass.finish(index);
}

} // namespace

QString foldedForSearch(const QString& text)
{
    return foldedForSearch(text, QLocale());
}

QString foldedForSearch(const QString& text, const QLocale& locale)
{
    const QString decomposed = locale.toLower(text).normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded;
}

std::vector<ScreenshotItem> InboxFilter::apply(const std::vector<ScreenshotItem>& items,
                                               const QSet<QUuid>& unavailableIDs) const
{
    // Each record is folded for this pass alone.
    InboxSearchIndex index;
    std::vector<ScreenshotItem> kept;
    walk(*this, items, unavailableIDs, index, [&](const ScreenshotItem& item) { kept.push_back(item); });
    return kept;
}

std::vector<QUuid> InboxFilter::applyIDs(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs) const
{
    InboxSearchIndex index;
    return applyIDs(items, unavailableIDs, index);
}

std::vector<QUuid> InboxFilter::applyIDs(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
                                         InboxSearchIndex& index) const
{
    std::vector<QUuid> kept;
    walk(*this, items, unavailableIDs, index, [&](const ScreenshotItem& item) { kept.push_back(item.id); });
    return kept;
}

std::vector<std::size_t> InboxFilter::applyPlaces(const std::vector<ScreenshotItem>& items,
                                                  const QSet<QUuid>& unavailableIDs, InboxSearchIndex& index) const
{
    return searchPlaces(*this, items, nullptr, unavailableIDs, index);
}

std::vector<std::size_t> InboxFilter::applyPlaces(const std::vector<ScreenshotItem>& items,
                                                  const std::vector<std::size_t>& among,
                                                  const QSet<QUuid>& unavailableIDs, InboxSearchIndex& index) const
{
    return searchPlaces(*this, items, &among, unavailableIDs, index);
}

bool InboxFilter::narrows(const InboxFilter& previous) const
{
    return scope == previous.scope && foldedQuery(*this).contains(foldedQuery(previous));
}

bool InboxFilter::passes(const ScreenshotItem& item, bool isUnavailable, InboxSearchIndex& index) const
{
    if (!passesScope(item, isUnavailable, scope))
        return false;
    if (query().isEmpty())
        return true;
    const QByteArray folded = foldedQuery(*this);
    index.followLocale();
    return folded.isEmpty() || matches(item, std::string_view(folded.constData(), std::size_t(folded.size())), index);
}

QString rawValue(InboxFilter::Scope scope)
{
    switch (scope) {
    case InboxFilter::Scope::all:
        return QStringLiteral("all");
    case InboxFilter::Scope::pending:
        return QStringLiteral("pending");
    case InboxFilter::Scope::temporary:
        return QStringLiteral("temporary");
    case InboxFilter::Scope::saved:
        return QStringLiteral("saved");
    case InboxFilter::Scope::unavailable:
        return QStringLiteral("unavailable");
    }
    return {};
}

std::optional<InboxFilter::Scope> inboxFilterScopeFromRawValue(const QString& raw)
{
    for (const auto scope : kAllInboxFilterScopes) {
        if (rawValue(scope) == raw)
            return scope;
    }
    return std::nullopt;
}

QString title(InboxFilter::Scope scope)
{
    switch (scope) {
    case InboxFilter::Scope::all:
        //: Filter menu item in the Inbox toolbar: shows every screenshot, no filter.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "All Screenshots"));
    case InboxFilter::Scope::pending:
        //: Filter menu item in the Inbox toolbar: shows only screenshots still waiting for a Keep or Temporary decision.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Pending Screenshots"));
    case InboxFilter::Scope::temporary:
        //: Filter menu item in the Inbox toolbar: shows only screenshots that move to the Trash at a set time.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Temporary Screenshots"));
    case InboxFilter::Scope::saved:
        //: Filter menu item in the Inbox toolbar: shows only screenshots kept permanently, with no deletion timer.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Saved Screenshots"));
    case InboxFilter::Scope::unavailable:
        //: Filter menu item in the Inbox toolbar: shows only screenshots whose file can’t be found or whose folder isn’t accessible.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Unavailable Screenshots"));
    }
    return {};
}

} // namespace quillfern
