#include "inbox/InboxFilter.h"

#include "inbox/InboxSearchIndex.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QLocale>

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

bool matches(const ScreenshotItem& item, const QString& foldedQuery, InboxSearchIndex& index)
{
    const InboxSearchIndex::Entry& folded = index.entry(item);
    if (folded.fileName.folded.contains(foldedQuery))
        return true;
    if (folded.description && folded.description->folded.contains(foldedQuery))
        return true;
    if (folded.recognizedText && folded.recognizedText->folded.contains(foldedQuery))
        return true;
    return item.captureKind && index.kindLabel(*item.captureKind).contains(foldedQuery);
}

template <class Keep>
void walk(const InboxFilter& filter, const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
          InboxSearchIndex& index, Keep keep)
{
    const QString query = filter.query();
    if (filter.scope == InboxFilter::Scope::all && query.isEmpty()) {
        for (const ScreenshotItem& item : items)
            keep(item);
        return;
    }
    const QString foldedQuery = foldedForSearch(query);
    for (const ScreenshotItem& item : items) {
        if (!passesScope(item, unavailableIDs.contains(item.id), filter.scope))
            continue;
        if (foldedQuery.isEmpty() || matches(item, foldedQuery, index))
            keep(item);
    }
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

bool InboxFilter::passes(const ScreenshotItem& item, bool isUnavailable, InboxSearchIndex& index) const
{
    if (!passesScope(item, isUnavailable, scope))
        return false;
    const QString query = this->query();
    if (query.isEmpty())
        return true;
    const QString foldedQuery = foldedForSearch(query);
    return foldedQuery.isEmpty() || matches(item, foldedQuery, index);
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
