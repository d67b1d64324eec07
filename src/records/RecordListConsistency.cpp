#include "records/RecordListConsistency.h"

#include <QDir>
#include <QHash>
#include <QString>

namespace quillfern {

namespace {

// The path two records of one file write alike: "." and ".." resolved, no file looked at.
QString consistencyPathKey(const QUrl& url)
{
    if (url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    return url.toString();
}

int decidedness(const ScreenshotItem& item)
{
    switch (item.state) {
    case ScreenshotItem::State::permanent:
        return 4;
    case ScreenshotItem::State::temporary:
        return 2;
    case ScreenshotItem::State::pending:
        break;
    }
    return 0;
}

// Whether `later` should be kept rather than `earlier`, the first of the two in the list.
bool outranks(const ScreenshotItem& later, const ScreenshotItem& earlier)
{
    const int laterRank = decidedness(later) + (later.fileIdentity ? 1 : 0);
    const int earlierRank = decidedness(earlier) + (earlier.fileIdentity ? 1 : 0);
    return laterRank > earlierRank;
}

} // namespace

RecordListConsistency RecordListConsistency::apply(std::vector<ScreenshotItem>& items)
{
    RecordListConsistency result;

    // One record per path: the most decided stays, in the place of the first of them.
    QHash<QString, std::size_t> byPath;
    byPath.reserve(qsizetype(items.size()));
    std::vector<bool> drops(items.size(), false);
    for (std::size_t position = 0; position < items.size(); ++position) {
        const QString key = consistencyPathKey(items[position].url);
        const auto kept = byPath.constFind(key);
        if (kept == byPath.constEnd()) {
            byPath.insert(key, position);
            continue;
        }
        if (outranks(items[position], items[*kept])) {
            result.dropped.push_back(items[*kept].id);
            std::swap(items[*kept], items[position]);
        } else {
            result.dropped.push_back(items[position].id);
        }
        drops[position] = true;
    }
    if (!result.dropped.empty()) {
        std::vector<ScreenshotItem> kept;
        kept.reserve(items.size() - result.dropped.size());
        for (std::size_t position = 0; position < items.size(); ++position)
            if (!drops[position])
                kept.push_back(std::move(items[position]));
        items = std::move(kept);
    }

    // One record per id: records of other files that share an id take new ones; the most decided
    // keeps the id.
    QHash<QUuid, std::size_t> byID;
    byID.reserve(qsizetype(items.size()));
    for (std::size_t position = 0; position < items.size(); ++position) {
        const QUuid id = items[position].id;
        const auto holder = byID.constFind(id);
        if (holder == byID.constEnd()) {
            byID.insert(id, position);
            continue;
        }
        std::size_t renamed = position;
        if (outranks(items[position], items[*holder])) {
            renamed = *holder;
            byID.insert(id, position);
        }
        QUuid fresh = QUuid::createUuid();
        while (byID.contains(fresh))
            fresh = QUuid::createUuid();
        items[renamed].id = fresh;
        byID.insert(fresh, renamed);
        result.renumbered.emplace_back(id, fresh);
    }
    return result;
}

} // namespace quillfern
