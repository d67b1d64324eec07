#include "platform/UpdateFeedClient.h"

#include <QUrl>

#include <algorithm>

namespace quillfern {

namespace {

using Result = UpdateFeedSource::Result;

HttpRequest feedRequest(const QByteArray& url, qint64 maxBytes, const QByteArray& caFile)
{
    HttpRequest request;
    request.url = url;
    request.maxReplyBytes = maxBytes;
    request.allowedSchemes = QByteArrayLiteral("https");
    request.caFile = caFile;
    request.connectTimeout = UpdateFeedClient::kConnectTimeout;
    request.stallTimeout = UpdateFeedClient::kStallTimeout;
    // Behind a proxy the desktop requires, the feed is reached only through it; the certificate
    // checks are the same end to end.
    request.useEnvironmentProxy = true;
    return request;
}

bool isFound(const HttpResult& result)
{
    return result.kind == HttpResult::Kind::answered && result.status == 200;
}

// Runs on a worker: both files, then the signature, then the feed.
Result fetchAndCheck(const auto& perform, const HttpRequest& feedFile, const HttpRequest& signatureFile,
                     const QByteArray& publicKey)
{
    const auto unreachable = [](const HttpResult& result) {
        return Result{Result::Kind::unreachable, std::nullopt, QString::fromLatin1(result.proxy)};
    };
    const HttpResult feed = perform(feedFile);
    if (!isFound(feed))
        return unreachable(feed);
    const HttpResult signature = perform(signatureFile);
    // A feed the server has no signature for is a feed we cannot trust, not a server we cannot reach.
    const bool missing = signature.kind == HttpResult::Kind::answered && (signature.status == 404 || signature.status == 410);
    if (missing)
        return {Result::Kind::refused, std::nullopt, {}};
    if (!isFound(signature))
        return unreachable(signature);
    auto release = UpdateFeed::read(feed.body, signature.body, publicKey);
    if (!release)
        return {Result::Kind::refused, std::nullopt, {}};
    return {Result::Kind::verified, std::move(release), {}};
}

std::optional<QByteArray> usableFeedUrl(const QByteArray& text)
{
    // Printable ASCII only, so that libcurl and QUrl read the same address.
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](char c) { return c > ' ' && c < 0x7f; }))
        return std::nullopt;
    const QUrl url(QString::fromLatin1(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // ".sig" must lengthen the file's name, not the host's or a folder's.
    const QString path = url.path();
    if (path.isEmpty() || path.endsWith(u'/'))
        return std::nullopt;
    return url.toEncoded();
}

} // namespace

UpdateFeedClient::UpdateFeedClient(MainLoop& mainLoop, BackgroundRunner& runner, QByteArray feedUrl,
                                   QByteArray publicKey, QByteArray caFile)
    : mainLoop_(mainLoop)
    , feedUrl_(usableFeedUrl(feedUrl))
    , publicKey_(UpdateFeed::decodePublicKey(publicKey))
    , caFile_(std::move(caFile))
    , http_(mainLoop, runner)
{
}

bool UpdateFeedClient::isUsableFeedUrl(const QByteArray& url)
{
    return usableFeedUrl(url).has_value();
}

bool UpdateFeedClient::isConfigured() const
{
    return feedUrl_ && publicKey_;
}

void UpdateFeedClient::fetch(std::function<void(Result)> done)
{
    if (!isConfigured()) {
        std::weak_ptr<bool> alive = alive_;
        mainLoop_.post([alive, done = std::move(done)] {
            if (alive.lock())
                done({Result::Kind::unreachable, std::nullopt, {}});
        });
        return;
    }
    const HttpRequest feed = feedRequest(*feedUrl_, UpdateFeed::kMaxFeedBytes, caFile_);
    const HttpRequest signature = feedRequest(*feedUrl_ + ".sig", UpdateFeed::kMaxSignatureFileBytes, caFile_);
    http_.run(
        kTimeout, {},
        [feed, signature, key = *publicKey_](const auto& perform) { return fetchAndCheck(perform, feed, signature, key); },
        std::move(done));
}

} // namespace quillfern
