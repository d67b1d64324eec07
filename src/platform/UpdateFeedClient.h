#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/BoundedHttpClient.h"
#include "platform/MainLoop.h"
#include "platform/UpdateFeedSource.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>

namespace quillfern {

// Our signed update feed over HTTPS. The feed is at its URL, its signature at the same URL plus
// ".sig"; both come through the bounded HTTP client, so:
// - only https, to a URL without query, fragment or credentials (refused before any connection);
// - peer and host always verified, against the system's certificate authorities;
// - no redirects (any 3xx is a failure and its target is never asked), only status 200;
// - at most 64 KiB of feed and 1 KiB of signature, by the announced length and by the bytes that
//   arrive; 30 seconds for both, at most 10 to connect and 10 without a byte; no cookies, nothing
//   added to the URL;
// - through the proxy the environment names (https_proxy, HTTPS_PROXY; no_proxy exempts hosts).
// Both transfers, the check of the signature and the reading of the feed run on a worker.
class UpdateFeedClient final : public UpdateFeedSource {
public:
    static constexpr Duration kTimeout = std::chrono::seconds(30);
    static constexpr Duration kConnectTimeout = std::chrono::seconds(10);
    static constexpr Duration kStallTimeout = std::chrono::seconds(10);

    // Main thread. `feedUrl` is the feed's address, `publicKey` the Base64 of the raw Ed25519 key
    // that signs it. `caFile`, for tests alone: a PEM file of the only authorities trusted, in
    // place of the system's.
    UpdateFeedClient(MainLoop& mainLoop, BackgroundRunner& runner, QByteArray feedUrl, QByteArray publicKey,
                     QByteArray caFile = {});

    // An absolute https URL with a host and nothing after its path, so that ".sig" added to it
    // names the signature beside it.
    static bool isUsableFeedUrl(const QByteArray& url);

    bool isConfigured() const override;
    void fetch(std::function<void(Result)> done) override;

private:
    MainLoop& mainLoop_;
    std::optional<QByteArray> feedUrl_;
    std::optional<QByteArray> publicKey_;
    QByteArray caFile_;
    BoundedHttpClient http_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillfern
