// Cloud downloads: asking the system to fetch an evicted file, following the download by polling,
// and reconciling once the file has arrived. Nothing on this computer fetches cloud files (the live
// probes refuse), but the watch is the same whatever answers them.

#include "model/AppModel.h"

#include "platform/MainThread.h"

#include <exception>

namespace quillfern {

namespace {

// A probe called under access to the URL; a probe that throws gives `onFailure`.
bool askWithAccess(SecurityScopeAccess& scope, const std::function<bool(const QUrl&)>& probe, const QUrl& url,
                   bool onFailure)
{
    const bool accessing = scope.startAccessing(url);
    bool answer = onFailure;
    try {
        answer = probe && probe(url);
    } catch (...) {
        answer = onFailure;
    }
    if (accessing)
        scope.stopAccessing(url);
    return answer;
}

} // namespace

void AppModel::requestDownload(const QUuid& id)
{
    assertMainThread();
    if (downloadWatches_.contains(id))
        return;
    const auto position = indexOfItem(id);
    if (!position || !canDownload(id))
        return;
    const ScreenshotItem& item = items_[*position];
    const QUrl url = item.url;
    const std::optional<QByteArray> bookmark = item.fileBookmark;
    setDownloadState(id, DownloadState::requesting);
    downloadWatches_.insert(id, spawn(*runtime_.loop, runDownloadWatch(QPointer<AppModel>(this), id, url, bookmark)));
}

Task<void> AppModel::runDownloadWatch(QPointer<AppModel> model, QUuid id, QUrl url, std::optional<QByteArray> bookmark)
{
    if (!model)
        co_return;
    const std::stop_token stop = co_await currentStopToken();
    // Copies: the watch may outlive the model, and the probes run off the main thread, in the line
    // of the file's volume.
    BackgroundRunner& runner = model->workOn(url);
    const std::shared_ptr<SecurityScopeAccess> scope = model->dependencies_.securityScope;
    const AppModelDependencies::URLProbe startDownload = model->dependencies_.startDownload;
    const AppModelDependencies::URLProbe isDataless = model->dependencies_.isDataless;
    const Duration interval = model->dependencies_.downloadPollInterval;
    const Duration stallTimeout = model->dependencies_.downloadStallTimeout;

    auto ask = [scope, startDownload, url, bookmark](std::stop_token) {
        QUrl target = url;
        if (bookmark) {
            // The renewed bookmark of a stale one is not kept: reconciliation does that.
            if (const auto resolution = scope->resolveBookmark(*bookmark))
                target = resolution->url;
        }
        return DownloadRequest{askWithAccess(*scope, startDownload, target, false), target};
    };
    DownloadRequest request;
    try {
        request = co_await inBackground(runner, ask);
    } catch (...) {
        request = DownloadRequest{false, url};
    }
    if (!model || stop.stop_requested())
        co_return;
    if (!request.accepted) {
        model->finishDownload(id, DownloadState::refused);
        co_return;
    }
    model->setDownloadState(id, DownloadState::downloading);
    if (stallTimeout <= Duration::zero()) {
        model->finishDownload(id, DownloadState::stalled);
        co_return;
    }

    // Time is counted in intervals, so that the last check falls exactly at the stall time-out.
    Duration elapsed = Duration::zero();
    for (;;) {
        const bool slept = co_await sleepFor(interval);
        if (!slept || !model || stop.stop_requested())
            co_return;
        elapsed += interval;
        auto check = [scope, isDataless, target = request.url](std::stop_token) {
            // A check that fails counts as still waiting; the stall time-out ends the watch.
            return askWithAccess(*scope, isDataless, target, true);
        };
        const bool dataless = co_await inBackground(runner, check);
        // A watch cancelled meanwhile has had its entries removed by the canceller: nothing more.
        if (!model || stop.stop_requested())
            co_return;
        if (dataless) {
            if (elapsed < stallTimeout)
                continue;
            model->finishDownload(id, DownloadState::stalled);
            co_return;
        }
        model->finishDownload(id, std::nullopt);
        model->reconcileAll();
        co_return;
    }
}

void AppModel::setDownloadState(const QUuid& id, DownloadState state)
{
    QHash<QUuid, DownloadState> states = downloadStates_;
    states.insert(id, state);
    setDownloadStates(std::move(states));
}

void AppModel::finishDownload(const QUuid& id, std::optional<DownloadState> state)
{
    downloadWatches_.remove(id);
    if (state) {
        setDownloadState(id, *state);
        return;
    }
    forgetDownloadState(id);
}

void AppModel::forgetDownloadState(const QUuid& id)
{
    if (!downloadStates_.contains(id))
        return;
    QHash<QUuid, DownloadState> states = downloadStates_;
    states.remove(id);
    setDownloadStates(std::move(states));
}

void AppModel::cancelDownload(const QUuid& id)
{
    assertMainThread();
    const auto watch = downloadWatches_.constFind(id);
    const bool watched = watch != downloadWatches_.constEnd();
    if (!watched && !downloadStates_.contains(id))
        return;
    if (watched) {
        const TaskHandle task = *watch;
        downloadWatches_.erase(watch);
        task.cancel();
    }
    forgetDownloadState(id);
}

void AppModel::cancelAllDownloads()
{
    assertMainThread();
    cancelDownloadWatches();
    setDownloadStates({});
}

void AppModel::cancelDownloadWatches()
{
    for (const TaskHandle& watch : std::as_const(downloadWatches_))
        watch.cancel();
    downloadWatches_.clear();
}

} // namespace quillfern
