#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillfern {

// One HTTP request, and the limits it is held to.
struct HttpRequest {
    QByteArray method = "GET"; // GET or POST
    QByteArray url;
    // Whole header lines, such as "Content-Type: application/json".
    QList<QByteArray> headers;
    // Sent with POST.
    QByteArray body;
    // The largest reply body taken; a reply that announces or delivers more ends as tooLarge.
    qint64 maxReplyBytes = 0;
    // The URL schemes the request may use, comma-separated ("http", "https").
    QByteArray allowedSchemes = "https";
    // A PEM file of the only certificate authorities trusted, in place of the system's; empty
    // means the system's. Peer and host are verified either way.
    QByteArray caFile;
    // How long making the connection (and the TLS handshake) may take.
    Duration connectTimeout = std::chrono::seconds(10);
    // When set, a transfer that moves no byte for this long ends as timedOut, however long the
    // whole exchange may take. Left unset where the server may think in silence (a model at work).
    std::optional<Duration> stallTimeout;
    // Goes through the proxy the environment names (https_proxy, HTTPS_PROXY, all_proxy; no_proxy
    // exempts hosts) instead of always connecting directly.
    bool useEnvironmentProxy = false;
};

// How one exchange ended.
struct HttpResult {
    enum class Kind {
        answered,   // a final answer, not a redirect: `status`, `headers` and `body` hold it
        refused,    // nothing accepted the connection
        timedOut,   // the caller's time ran out
        failed,     // no usable HTTP answer: not HTTP, cut off, refused scheme, TLS failure...
        tooLarge,   // the reply was larger than the request allows
        redirected, // any 3xx: redirects are never followed
        cancelled,  // the caller stopped it
        proxyFailed, // the environment's proxy could not be found or reached, or refused the tunnel
    };
    Kind kind = Kind::failed;
    // With proxyFailed: the proxy as the person can recognise it, "host:port", without credentials.
    QByteArray proxy;
    int status = 0;
    // The header lines of the final answer as name and value, names as sent.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header named `name` (any letter case), empty when there is none.
    QByteArray header(const QByteArray& name) const;
};

// The proxy the environment names for `url` (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY for
// https; http_proxy, all_proxy, ALL_PROXY for http), empty where there is none or no_proxy (NO_PROXY)
// exempts the host: "*", the host itself, or a domain it lies in. Any thread.
QByteArray environmentProxyFor(const QByteArray& url);

// The running side of one exchange, shared between the thread that performs it and whoever may
// end it early. Any thread.
class HttpExchange {
public:
    // Made aborted as cancelled once the process has called BoundedHttpClient::abortAll().
    HttpExchange();
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    // Ends the exchange as `reason` (timedOut or cancelled) at its next step; the first reason wins.
    void abort(HttpResult::Kind reason);
    std::optional<HttpResult::Kind> abortedAs() const;

private:
    friend class BoundedHttpClient;
    // The transfer being performed, woken by abort(); null while none runs.
    void attach(void* multi);
    void detach();

    static constexpr int kNotAborted = -1;
    std::atomic<int> reason_{kNotAborted};
    std::mutex mutex_;
    void* multi_ = nullptr;
};

// HTTP with hard bounds, for talking to servers we do not trust: a reply larger than the caller's
// cap is refused by its announced length and stopped in flight by the bytes that arrive, so memory
// never holds more than the cap; redirects are never followed (any 3xx ends the exchange); no proxy
// unless the request asks for the environment's; only the caller's schemes are allowed; no cookies,
// no content decoding (the cap counts the bytes on the wire), no authentication from files. The
// transfer runs on a worker of the runner; results come back on the main thread. Time-outs run on
// the main loop's clock and, as a guard that needs no main loop, in the transfer itself (connect,
// stall and whole time); every exchange can be stopped through its token, and abortAll() stops
// every exchange of the process, for a quit that must not wait on a silent server.
class BoundedHttpClient {
public:
    // Main thread.
    BoundedHttpClient(MainLoop& mainLoop, BackgroundRunner& runner);
    // Main thread. Exchanges still running are stopped; their results are dropped.
    ~BoundedHttpClient();
    BoundedHttpClient(const BoundedHttpClient&) = delete;
    BoundedHttpClient& operator=(const BoundedHttpClient&) = delete;

    // Main thread. Sends `request` on a worker; `done` gets the result on the main thread. The
    // exchange ends as timedOut once `timeout` has passed on the loop's monotonic clock, and as
    // cancelled once `stop` is requested.
    void send(HttpRequest request, Duration timeout, std::stop_token stop, std::function<void(HttpResult)> done);

    // Main thread. Like send, with work of the caller's around the exchange, all on one worker:
    // `job(perform)` may build a large request there, perform it (blocking) and read the reply;
    // `done` gets the job's value on the main thread. The job must capture values only.
    template <class Job, class Done>
    void run(Duration timeout, std::stop_token stop, Job job, Done done)
    {
        std::shared_ptr<Watch> watch = begin(timeout, std::move(stop));
        std::weak_ptr<bool> alive = alive_;
        runner_.run(
            [job = std::move(job), exchange = watch->exchange, timeout](std::stop_token) mutable {
                return job([exchange, timeout](const HttpRequest& request) { return perform(request, *exchange, timeout); });
            },
            nullptr,
            [done = std::move(done), watch, alive](auto result) mutable {
                watch->end();
                if (alive.lock())
                    done(std::move(result));
            });
    }

    // Blocks the calling thread, never the main thread, until the exchange ends by itself, through
    // `exchange`, or after `timeLimit` in all.
    static HttpResult perform(const HttpRequest& request, HttpExchange& exchange, Duration timeLimit);

    // Any thread. Ends every exchange running in the process as cancelled, and every one started
    // afterwards before it connects: the program is quitting, and its workers are about to be joined.
    static void abortAll();

private:
    // The main thread's hold on one running exchange: its time-out and its stop callback.
    struct Watch {
        std::shared_ptr<HttpExchange> exchange = std::make_shared<HttpExchange>();
        TimerHandle timer;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        void end();
    };

    std::shared_ptr<Watch> begin(Duration timeout, std::stop_token stop);

    MainLoop& mainLoop_;
    BackgroundRunner& runner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::weak_ptr<Watch>> watches_;
};

} // namespace quillfern
