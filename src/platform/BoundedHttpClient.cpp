#include "platform/BoundedHttpClient.h"

#include <curl/curl.h>

#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <set>

namespace quillfern {

namespace {

// Header lines of one answer beyond this many bytes end the exchange as tooLarge: the server
// could otherwise grow them without bound, next to the body's cap.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

// How long one wait for the socket lasts before the loop looks at the exchange again; an abort
// wakes it at once.
constexpr int kPollMilliseconds = 1000;

// Every exchange alive in the process, for abortAll(); and whether the process is quitting.
struct LiveExchanges {
    std::mutex mutex;
    std::set<HttpExchange*> exchanges;
    bool closing = false;

    static LiveExchanges& shared()
    {
        // Never destroyed: workers may still end exchanges while static objects go.
        static auto* live = new LiveExchanges;
        return *live;
    }
};

long milliseconds(Duration duration)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    // Zero means "no limit" to libcurl: a limit already spent is one millisecond.
    return static_cast<long>(std::clamp<std::int64_t>(ms, 1, std::numeric_limits<long>::max()));
}

void initializeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks of one transfer share; touched by the performing thread only.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpExchange* exchange = nullptr;
    HttpResult result;
    qint64 headerBytes = 0;
    bool tooLarge = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
    // Each answer (an interim 1xx, then the final one) starts with its status line.
    if (line.startsWith("HTTP/")) {
        transfer->result.headers.clear();
        transfer->headerBytes = 0;
        return length;
    }
    transfer->headerBytes += static_cast<qint64>(length);
    if (transfer->headerBytes > kMaxHeaderBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    const auto colon = line.indexOf(':');
    if (colon <= 0)
        return length;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        bool isNumber = false;
        const qlonglong announced = value.toLongLong(&isNumber);
        if (isNumber && announced > transfer->request->maxReplyBytes) {
            transfer->tooLarge = true;
            return 0;
        }
    }
    transfer->result.headers.append({name, value});
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    if (transfer->result.body.size() + static_cast<qint64>(length) > transfer->request->maxReplyBytes) {
        transfer->tooLarge = true;
        return 0; // anything but `length` stops the transfer
    }
    transfer->result.body.append(data, static_cast<qsizetype>(length));
    return length;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(context)->exchange->abortedAs() ? 1 : 0;
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpResult::Kind resultKindOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return HttpResult::Kind::refused;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpResult::Kind::timedOut;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpResult::Kind::tooLarge;
    default:
        return HttpResult::Kind::failed;
    }
}

// "host:port" of a proxy address, whatever credentials it carries.
QByteArray proxyShownAs(const QByteArray& proxy)
{
    QUrl url(QString::fromLatin1(proxy.contains("://") ? proxy : "http://" + proxy));
    if (!url.isValid() || url.host().isEmpty())
        return QByteArrayLiteral("(unreadable proxy address)");
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    return url.port() > 0 ? host + ':' + QByteArray::number(url.port()) : host;
}

bool exemptFromProxy(const QByteArray& host, const QByteArray& list)
{
    for (QByteArray entry : list.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (entry == "*" || host == entry || host.endsWith('.' + entry))
            return true;
    }
    return false;
}

QByteArray firstEnvironmentValue(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QByteArray value = qgetenv(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

QByteArray environmentProxyFor(const QByteArray& url)
{
    const QUrl target(QString::fromLatin1(url));
    const QByteArray host = target.host(QUrl::FullyEncoded).toLower().toLatin1();
    const QByteArray exempt = firstEnvironmentValue({"no_proxy", "NO_PROXY"});
    if (host.isEmpty() || exemptFromProxy(host, exempt))
        return {};
    if (target.scheme() == QLatin1String("https"))
        return firstEnvironmentValue({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    // Like libcurl, never the upper-case HTTP_PROXY, which a web server's CGI environment can set.
    return firstEnvironmentValue({"http_proxy", "all_proxy", "ALL_PROXY"});
}

QByteArray HttpResult::header(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key.toLower() == wanted)
            return value;
    }
    return {};
}

HttpExchange::HttpExchange()
{
    LiveExchanges& live = LiveExchanges::shared();
    std::lock_guard lock(live.mutex);
    live.exchanges.insert(this);
    if (live.closing)
        reason_ = static_cast<int>(HttpResult::Kind::cancelled);
}

HttpExchange::~HttpExchange()
{
    LiveExchanges& live = LiveExchanges::shared();
    std::lock_guard lock(live.mutex);
    live.exchanges.erase(this);
}

void HttpExchange::abort(HttpResult::Kind reason)
{
    int expected = kNotAborted;
    if (!reason_.compare_exchange_strong(expected, static_cast<int>(reason)))
        return;
    std::lock_guard lock(mutex_);
    if (multi_)
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

std::optional<HttpResult::Kind> HttpExchange::abortedAs() const
{
    const int reason = reason_.load();
    if (reason == kNotAborted)
        return std::nullopt;
    return static_cast<HttpResult::Kind>(reason);
}

void HttpExchange::attach(void* multi)
{
    std::lock_guard lock(mutex_);
    multi_ = multi;
}

void HttpExchange::detach()
{
    std::lock_guard lock(mutex_);
    multi_ = nullptr;
}

BoundedHttpClient::BoundedHttpClient(MainLoop& mainLoop, BackgroundRunner& runner)
    : mainLoop_(mainLoop)
    , runner_(runner)
{
    initializeOnce();
}

BoundedHttpClient::~BoundedHttpClient()
{
    // A worker must not stay in a transfer nobody waits for: the runner waits for its workers
    // when the program ends.
    for (const auto& weak : watches_) {
        if (auto watch = weak.lock())
            watch->exchange->abort(HttpResult::Kind::cancelled);
    }
}

void BoundedHttpClient::abortAll()
{
    LiveExchanges& live = LiveExchanges::shared();
    std::lock_guard lock(live.mutex);
    live.closing = true;
    for (HttpExchange* exchange : live.exchanges)
        exchange->abort(HttpResult::Kind::cancelled);
}

void BoundedHttpClient::Watch::end()
{
    timer.cancel();
    onStop.reset();
}

std::shared_ptr<BoundedHttpClient::Watch> BoundedHttpClient::begin(Duration timeout, std::stop_token stop)
{
    auto watch = std::make_shared<Watch>();
    std::weak_ptr<HttpExchange> weakExchange = watch->exchange;
    watch->timer = mainLoop_.after(timeout, [weakExchange] {
        if (auto exchange = weakExchange.lock())
            exchange->abort(HttpResult::Kind::timedOut);
    });
    // Runs on whichever thread stops the token; aborting is safe from any thread.
    watch->onStop.emplace(std::move(stop), std::function<void()>([weakExchange] {
        if (auto exchange = weakExchange.lock())
            exchange->abort(HttpResult::Kind::cancelled);
    }));
    std::erase_if(watches_, [](const std::weak_ptr<Watch>& weak) { return weak.expired(); });
    watches_.push_back(watch);
    return watch;
}

void BoundedHttpClient::send(HttpRequest request, Duration timeout, std::stop_token stop,
                             std::function<void(HttpResult)> done)
{
    run(timeout, std::move(stop),
        [request = std::move(request)](const auto& perform) { return perform(request); }, std::move(done));
}

HttpResult BoundedHttpClient::perform(const HttpRequest& request, HttpExchange& exchange, Duration timeLimit)
{
    initializeOnce();
    Transfer transfer;
    transfer.request = &request;
    transfer.exchange = &exchange;
    if (const auto reason = exchange.abortedAs()) {
        transfer.result.kind = *reason;
        return transfer.result;
    }

    std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    if (!easy || !multi)
        return transfer.result;
    CURL* e = easy.get();

    const QByteArray schemes = request.allowedSchemes;
    curl_easy_setopt(e, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, schemes.constData());
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, schemes.constData());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 0L);
    // Without the environment's proxy, no proxy at all; with it, the one the variables name for
    // this host, chosen here so that a failure can name it, and the peer behind the tunnel is
    // verified as without one.
    const QByteArray proxy = request.useEnvironmentProxy ? environmentProxyFor(request.url) : QByteArray();
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.constData());
    if (proxy.isEmpty())
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Limits of the transfer's own, so that a worker never waits on a silent server for longer than
    // the caller would, whatever happens to the main loop that times the exchange.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, milliseconds(timeLimit));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(std::min(request.connectTimeout, timeLimit)));
    if (request.stallTimeout) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(std::chrono::ceil<std::chrono::seconds>(*request.stallTimeout).count())));
    }
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, request.caFile.constData());
        curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxReplyBytes));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    curl_slist* headerList = nullptr;
    for (const QByteArray& line : request.headers)
        headerList = curl_slist_append(headerList, line.constData());
    // A large body goes at once rather than after a second's wait for "100 Continue".
    headerList = curl_slist_append(headerList, "Expect:");
    std::unique_ptr<curl_slist, ListFree> headers(headerList);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    curl_multi_add_handle(multi.get(), e);
    exchange.attach(multi.get());
    CURLcode code = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            break;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0 || exchange.abortedAs())
            break;
        curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
    exchange.detach();
    curl_multi_remove_handle(multi.get(), e);

    HttpResult& result = transfer.result;
    if (const auto reason = exchange.abortedAs()) {
        result = HttpResult{};
        result.kind = *reason;
    } else if (transfer.tooLarge) {
        result = HttpResult{};
        result.kind = HttpResult::Kind::tooLarge;
    } else if (!finished || code != CURLE_OK) {
        const HttpResult::Kind kind = finished ? resultKindOf(code) : HttpResult::Kind::failed;
        long tunnel = 0;
        curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        // Through a proxy, a connection that was never made, or a tunnel the proxy refused, is the
        // proxy's failure: the person is told which proxy, not to check their connection.
        const bool throughProxy = !proxy.isEmpty()
            && (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_PROXY || code == CURLE_COULDNT_CONNECT
                || (tunnel != 0 && (tunnel < 200 || tunnel >= 300)));
        result = HttpResult{};
        result.kind = finished && throughProxy ? HttpResult::Kind::proxyFailed : kind;
        if (result.kind == HttpResult::Kind::proxyFailed)
            result.proxy = proxyShownAs(proxy);
    } else {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        result.status = static_cast<int>(status);
        if (status >= 300 && status < 400) {
            result = HttpResult{};
            result.kind = HttpResult::Kind::redirected;
        } else {
            result.kind = status > 0 ? HttpResult::Kind::answered : HttpResult::Kind::failed;
        }
    }
    return result;
}

} // namespace quillfern
