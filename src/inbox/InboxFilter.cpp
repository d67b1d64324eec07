#include "inbox/InboxFilter.h"

#include "platform/Localization.h"
#include "platform/MainThread.h"

#include <QHash>
#include <QLocale>

namespace quillfern {
namespace {

// A string field's folded form, valid while the record holds the same text. Records keep sharing
// their strings with the model's copies until they change, so an unchanged field is recognised by
// its data pointer before its characters are compared.
struct FoldedField {
    QString source;
    QString folded;

    bool isFor(const QString& text) const
    {
        return (source.constData() == text.constData() && source.size() == text.size()) || source == text;
    }
};

struct FoldedRecord {
    FoldedField fileName;
    std::optional<FoldedField> description;
    std::optional<FoldedField> recognizedText;
};

// Folded texts per record, for one locale. Typing a search walks every record per keystroke, and
// folding 2 KB of recognized text costs far more than finding a word in it.
class FoldingCache {
public:
    // Before each pass: folded forms of another locale are dropped.
    void beginPass()
    {
        assertMainThread();
        const QString localeName = QLocale().name();
        if (localeName != localeName_) {
            records_.clear();
            kindLabels_.clear();
            localeName_ = localeName;
        }
    }

    const FoldedRecord& record(const ScreenshotItem& item)
    {
        FoldedRecord& entry = records_[item.id];
        const QString fileName = item.url.fileName();
        if (!entry.fileName.isFor(fileName))
            entry.fileName = {fileName, foldedForSearch(fileName)};
        refresh(entry.description, item.imageDescription);
        refresh(entry.recognizedText, item.recognizedText);
        return entry;
    }

    const QString& kindLabel(CaptureKind kind)
    {
        auto found = kindLabels_.find(static_cast<int>(kind));
        if (found == kindLabels_.end())
            found = kindLabels_.insert(static_cast<int>(kind), foldedForSearch(label(kind)));
        return *found;
    }

    // Records no longer listed are forgotten when the cache has grown well past the list.
    void trim(const std::vector<ScreenshotItem>& items)
    {
        if (records_.size() <= 2 * static_cast<qsizetype>(items.size()) + 64)
            return;
        QSet<QUuid> listed;
        for (const ScreenshotItem& item : items)
            listed.insert(item.id);
        for (auto it = records_.begin(); it != records_.end();) {
            if (listed.contains(it.key()))
                ++it;
            else
                it = records_.erase(it);
        }
    }

private:
    static void refresh(std::optional<FoldedField>& field, const std::optional<QString>& text)
    {
        if (!text)
            field.reset();
        else if (!field || !field->isFor(*text))
            field = FoldedField{*text, foldedForSearch(*text)};
    }

    QString localeName_;
    QHash<QUuid, FoldedRecord> records_;
    QHash<int, QString> kindLabels_;
};

FoldingCache& foldingCache()
{
    static FoldingCache cache;
    return cache;
}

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

bool matches(const ScreenshotItem& item, const QString& foldedQuery, FoldingCache& cache)
{
    const FoldedRecord& folded = cache.record(item);
    if (folded.fileName.folded.contains(foldedQuery))
        return true;
    if (folded.description && folded.description->folded.contains(foldedQuery))
        return true;
    if (folded.recognizedText && folded.recognizedText->folded.contains(foldedQuery))
        return true;
    return item.captureKind && cache.kindLabel(*item.captureKind).contains(foldedQuery);
}

template <class Keep>
void walk(const InboxFilter& filter, const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs,
          Keep keep)
{
    const QString query = filter.query();
    if (filter.scope == InboxFilter::Scope::all && query.isEmpty()) {
        for (const ScreenshotItem& item : items)
            keep(item);
        return;
    }
    const QString foldedQuery = foldedForSearch(query);
    FoldingCache& cache = foldingCache();
    cache.beginPass();
    for (const ScreenshotItem& item : items) {
        if (!passesScope(item, unavailableIDs.contains(item.id), filter.scope))
            continue;
        if (foldedQuery.isEmpty() || matches(item, foldedQuery, cache))
            keep(item);
    }
    if (!foldedQuery.isEmpty())
        cache.trim(items);
}

} // namespace

QString foldedForSearch(const QString& text)
{
    const QString decomposed = QLocale().toLower(text).normalized(QString::NormalizationForm_D);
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
    std::vector<ScreenshotItem> kept;
    walk(*this, items, unavailableIDs, [&](const ScreenshotItem& item) { kept.push_back(item); });
    return kept;
}

std::vector<QUuid> InboxFilter::applyIDs(const std::vector<ScreenshotItem>& items, const QSet<QUuid>& unavailableIDs) const
{
    std::vector<QUuid> kept;
    walk(*this, items, unavailableIDs, [&](const ScreenshotItem& item) { kept.push_back(item.id); });
    return kept;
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
