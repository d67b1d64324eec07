#include "model/ReconcileWorker.h"

#include "watcher/ScreenshotInboxMonitor.h"

namespace quillfern {

namespace {

bool ask(const ReconcileEnvironment::URLProbe& probe, const QUrl& url)
{
    return probe && probe(url);
}

// Holds access to a URL for the length of a look at it; unbalanced access would outlive the run.
class ScopedAccess {
public:
    ScopedAccess(SecurityScopeAccess* scope, const QUrl& url)
        : scope_(scope)
        , url_(url)
        , accessing_(scope && scope->startAccessing(url))
    {
    }
    ~ScopedAccess()
    {
        if (accessing_)
            scope_->stopAccessing(url_);
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    SecurityScopeAccess* scope_;
    QUrl url_;
    bool accessing_;
};

class Examiner {
public:
    explicit Examiner(const ReconcileEnvironment& environment)
        : environment_(environment)
    {
        try {
            folderReachable_ = environment.hasFolderAccess && environment.watchFolder
                && ask(environment.isFolderReachable, *environment.watchFolder);
        } catch (...) {
            folderReachable_ = false;
        }
    }

    ReconcileOutcome examine(const ReconcileInput& input)
    {
        if (ask(environment_.isInTrash, input.url))
            return {ReconcileOutcome::Gone{}};

        std::optional<QByteArray> refreshed;
        if (input.bookmark && environment_.scope) {
            if (const auto resolution = environment_.scope->resolveBookmark(*input.bookmark)) {
                if (resolution->isStale)
                    refreshed = resolution->refreshedBookmark;
                if (ask(environment_.isInTrash, resolution->url))
                    return {ReconcileOutcome::Gone{}};
                const ScopedAccess access(environment_.scope.get(), resolution->url);
                if (auto found = look(resolution->url, refreshed)) {
                    found->scopedURL = resolution->url;
                    return {std::move(*found)};
                }
            }
        }

        if (auto found = look(input.url, refreshed))
            return {std::move(*found)};

        if (auto found = searchFolder(input, refreshed))
            return {std::move(*found)};

        return missing(input);
    }

private:
    // The file at a URL, when one exists there.
    std::optional<ReconcileOutcome::Present> look(const QUrl& url, const std::optional<QByteArray>& refreshed)
    {
        auto identity = environment_.fileIdentity ? environment_.fileIdentity(url) : std::nullopt;
        // An identity is read only from an existing file, which saves a second look.
        if (!identity && !ask(environment_.fileExists, url))
            return std::nullopt;
        return present(url, refreshed, std::move(identity), false);
    }

    ReconcileOutcome::Present present(const QUrl& url, const std::optional<QByteArray>& refreshed,
                                      std::optional<FileIdentity> identity, bool foundByIdentity)
    {
        const bool evicted = ask(environment_.isDataless, url);
        const bool inCloud = evicted && ask(environment_.isUbiquitous, url);
        return {url, std::nullopt, refreshed, std::move(identity), foundByIdentity, evicted, inCloud};
    }

    std::optional<ReconcileOutcome::Present> searchFolder(const ReconcileInput& input,
                                                          const std::optional<QByteArray>& refreshed)
    {
        if (!input.identity || !input.identity->isComplete() || !folderReachable_ || !environment_.watchFolderPaths)
            return std::nullopt;
        if (!index_)
            index_ = watchFolderIndex(environment_);
        const auto names = index_->constFind(input.identity->file);
        if (names == index_->constEnd())
            return std::nullopt;
        const WatchFolderPaths& paths = *environment_.watchFolderPaths;
        for (const QString& name : *names) {
            if (environment_.trackedPaths.contains(pathInFolder(paths.canonical, name)))
                continue;
            const QUrl candidate = QUrl::fromLocalFile(pathInFolder(paths.standardized, name));
            auto identity = environment_.fileIdentity ? environment_.fileIdentity(candidate) : std::nullopt;
            if (identity && identity->matches(*input.identity))
                return present(candidate, refreshed, std::move(identity), true);
        }
        return std::nullopt;
    }

    ReconcileOutcome missing(const ReconcileInput& input) const
    {
        if (!environment_.watchFolderPaths)
            return {ReconcileOutcome::Unavailable{}};
        const WatchFolderPaths& paths = *environment_.watchFolderPaths;
        const QUrl parent = QUrl::fromLocalFile(standardizedPath(input.url)).adjusted(QUrl::RemoveFilename);
        const QString parentPath = standardizedPath(parent);
        const bool inFolder = parentPath == paths.standardized || canonicalPath(parent) == paths.canonical;
        if (inFolder && folderReachable_)
            return {ReconcileOutcome::Gone{}};
        return {ReconcileOutcome::Unavailable{}};
    }

    const ReconcileEnvironment& environment_;
    bool folderReachable_ = false;
    std::optional<WatchFolderIndex> index_;
};

} // namespace

WatchFolderIndex watchFolderIndex(const ReconcileEnvironment& environment)
{
    WatchFolderIndex index;
    if (!environment.watchFolderPaths)
        return index;
    const auto listed = ScreenshotInboxMonitor::listImageFiles(environment.watchFolderPaths->standardized);
    if (!listed)
        return index;
    for (const ScreenshotInboxMonitor::ListedFile& file : *listed) {
        if (!file.inode)
            continue;
        index[*file.inode].push_back(file.url.mid(file.url.lastIndexOf(QLatin1Char('/')) + 1));
    }
    return index;
}

ReconcileOutcomes reconcileOutcomes(const std::vector<ReconcileInput>& inputs, const ReconcileEnvironment& environment)
{
    ReconcileOutcomes outcomes;
    outcomes.reserve(qsizetype(inputs.size()));
    Examiner examiner(environment);
    for (const ReconcileInput& input : inputs) {
        try {
            outcomes.insert(input.id, examiner.examine(input));
        } catch (...) {
            // A probe that failed in a way it should not: this record waits for the next run,
            // which is better than a run that never ends.
        }
    }
    return outcomes;
}

} // namespace quillfern
