#include "platform/LocalModelServerClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimeZone>

#include <optional>

namespace quillfern {

struct LocalModelServerClient::Shared {
    std::mutex mutex;
    // Until the first probe answers, the model counts as getting ready.
    LanguageModelAvailability availability =
        LanguageModelAvailability::unavailable(LanguageModelAvailability::UnavailableReason::modelNotReady);
    std::optional<MonotonicTime> answeredAt;
    bool probeRequested = false;
    QString model;
};

namespace {

using Reason = LanguageModelAvailability::UnavailableReason;

std::exception_ptr genericError() { return std::make_exception_ptr(LanguageModelError{}); }

std::exception_ptr parsingError(const char* reason)
{
    return std::make_exception_ptr(GeneratedContent::ParsingError{QString::fromLatin1(reason)});
}

// Seconds from now, or an HTTP date; anything else names no moment.
std::optional<Date> retryDate(const QByteArray& header, Date now)
{
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qlonglong seconds = value.toLongLong(&isNumber);
    if (isNumber)
        return seconds >= 0 ? std::optional(now.addingSeconds(static_cast<double>(seconds))) : std::nullopt;
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeZone(QTimeZone::utc());
    return Date::fromQDateTime(date);
}

// Every property the schema lists as required must be a string in the answer.
bool hasRequiredStrings(const QJsonObject& answer, const QJsonObject& schema)
{
    for (const auto& name : schema.value(QStringLiteral("required")).toArray()) {
        if (!answer.value(name.toString()).isString())
            return false;
    }
    return true;
}

} // namespace

LocalModelServerClient::LocalModelServerClient(MainLoop& mainLoop, const Clock& clock, BackgroundRunner& runner,
                                               quint16 port, QObject* parent)
    : QObject(parent)
    , mainLoop_(mainLoop)
    , clock_(clock)
    , runner_(runner)
    , port_(port)
    , network_(new QNetworkAccessManager(this))
    , shared_(std::make_shared<Shared>())
{
    network_->setProxy(QNetworkProxy::NoProxy);
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network_->setCookieJar(nullptr);
}

LocalModelServerClient::~LocalModelServerClient() = default;

LanguageModelAvailability LocalModelServerClient::availability()
{
    std::lock_guard lock(shared_->mutex);
    const bool stale = !shared_->answeredAt || clock_.monotonicNow() - *shared_->answeredAt >= kAvailabilityLifetime;
    if (stale && !shared_->probeRequested) {
        shared_->probeRequested = true;
        std::weak_ptr<Shared> weakShared = shared_;
        mainLoop_.post([this, weakShared] {
            if (weakShared.lock())
                startProbe();
        });
    }
    return shared_->availability;
}

QString LocalModelServerClient::chosenModel() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->model;
}

void LocalModelServerClient::checkAvailability(std::function<void(LanguageModelAvailability)> done)
{
    if (done)
        probeWaiters_.push_back(std::move(done));
    startProbe();
}

void LocalModelServerClient::startProbe()
{
    if (probing_)
        return;
    probing_ = true;
    send("GET", QStringLiteral("/api/tags"), {}, kProbeTimeout, {}, [this](HttpResult result) {
        if (result.kind != HttpResult::Kind::answered)
            return finishProbe(LanguageModelAvailability::unavailable(Reason::deviceNotEligible), {});
        QStringList names;
        if (result.status == 200) {
            const auto models = QJsonDocument::fromJson(result.body).object().value(QStringLiteral("models")).toArray();
            for (const auto& model : models) {
                const auto object = model.toObject();
                QString name = object.value(QStringLiteral("model")).toString();
                if (name.isEmpty())
                    name = object.value(QStringLiteral("name")).toString();
                if (!name.isEmpty())
                    names.append(name);
            }
        }
        probeModels(names, 0);
    });
}

void LocalModelServerClient::probeModels(QStringList names, int index)
{
    if (index >= names.size())
        return finishProbe(LanguageModelAvailability::unavailable(Reason::modelNotReady), {});
    const QString name = names[index];
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("model"), name}}).toJson(QJsonDocument::Compact);
    send("POST", QStringLiteral("/api/show"), body, kProbeTimeout, {}, [this, names, index, name](HttpResult result) {
        if (result.kind != HttpResult::Kind::answered)
            return finishProbe(LanguageModelAvailability::unavailable(Reason::deviceNotEligible), {});
        if (result.status == 200) {
            const auto capabilities =
                QJsonDocument::fromJson(result.body).object().value(QStringLiteral("capabilities")).toArray();
            if (capabilities.contains(QJsonValue(QStringLiteral("vision"))))
                return finishProbe(LanguageModelAvailability::available(), name);
        }
        probeModels(names, index + 1);
    });
}

void LocalModelServerClient::finishProbe(LanguageModelAvailability availability, const QString& model)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->availability = availability;
        shared_->model = model;
        shared_->answeredAt = clock_.monotonicNow();
        shared_->probeRequested = false;
    }
    probing_ = false;
    auto waiters = std::move(probeWaiters_);
    probeWaiters_.clear();
    for (auto& waiter : waiters)
        waiter(availability);
}

void LocalModelServerClient::send(const QByteArray& verb, const QString& path, const QByteArray& body,
                                  Duration timeout, std::stop_token stop, std::function<void(HttpResult)> done)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply* reply = verb == "GET" ? network_->get(request) : network_->post(request, body);

    struct Pending {
        QByteArray data;
        std::optional<HttpResult::Kind> endedAs;
        TimerHandle timer;
        std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
    };
    auto pending = std::make_shared<Pending>();
    QPointer<QNetworkReply> weakReply(reply);

    auto endAs = [weakReply, pending](HttpResult::Kind kind) {
        if (!weakReply || weakReply->isFinished() || pending->endedAs)
            return;
        pending->endedAs = kind;
        weakReply->abort();
    };

    connect(reply, &QNetworkReply::readyRead, this, [reply, pending, endAs] {
        pending->data += reply->readAll();
        if (pending->data.size() > kMaxReplyBytes)
            endAs(HttpResult::Kind::tooLarge);
    });
    connect(reply, &QNetworkReply::finished, this, [reply, pending, done = std::move(done)] {
        pending->timer.cancel();
        pending->onStop.reset();
        if (reply->isOpen())
            pending->data += reply->readAll();
        HttpResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (pending->endedAs) {
            result.kind = *pending->endedAs;
        } else if (pending->data.size() > kMaxReplyBytes) {
            result.kind = HttpResult::Kind::tooLarge;
        } else if (reply->error() == QNetworkReply::ConnectionRefusedError) {
            result.kind = HttpResult::Kind::refused;
        } else if (status.isValid()) {
            result.kind = HttpResult::Kind::answered;
            result.status = status.toInt();
            result.body = std::move(pending->data);
            result.retryAfter = reply->rawHeader(QByteArrayLiteral("Retry-After"));
        } else {
            result.kind = HttpResult::Kind::notHttp;
        }
        reply->deleteLater();
        done(std::move(result));
    });

    pending->timer = mainLoop_.after(timeout, [endAs] { endAs(HttpResult::Kind::timedOut); });
    if (stop.stop_possible()) {
        // The token may be stopped on any thread; the reply is aborted on the main thread.
        std::weak_ptr<Shared> weakShared = shared_;
        MainLoop* loop = &mainLoop_;
        pending->onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
            stop, std::function<void()>([loop, weakShared, endAs] {
                loop->post([weakShared, endAs] {
                    if (weakShared.lock())
                        endAs(HttpResult::Kind::cancelled);
                });
            }));
    }
}

void LocalModelServerClient::respond(const QString& instructions, const QList<PromptPart>& prompt,
                                     const QJsonObject& schema, const GenerationOptions& options,
                                     std::stop_token stop, std::function<void(LanguageModelOutcome)> done)
{
    const QString model = chosenModel();
    if (model.isEmpty())
        return done(std::make_exception_ptr(SystemLanguageModel::Error{}));

    QStringList texts;
    QString imagePath;
    bool hasImage = false;
    for (const auto& part : prompt) {
        if (part.kind == PromptPart::Kind::text) {
            if (!part.text.isEmpty())
                texts.append(part.text);
        } else if (!hasImage) {
            hasImage = true;
            imagePath = part.imagePath;
        }
    }

    QJsonObject modelOptions;
    if (options.temperature)
        modelOptions.insert(QStringLiteral("temperature"), *options.temperature);
    if (options.maximumResponseTokens)
        modelOptions.insert(QStringLiteral("num_predict"), *options.maximumResponseTokens);

    const QString system =
        instructions + QStringLiteral("\n\n") + QString::fromUtf8(QJsonDocument(schema).toJson(QJsonDocument::Compact));
    QJsonObject chat{
        {QStringLiteral("model"), model},
        {QStringLiteral("format"), schema},
        {QStringLiteral("options"), modelOptions},
        {QStringLiteral("stream"), false},
    };
    const QString userText = texts.join(QStringLiteral("\n\n"));

    auto withImage = [this, chat, system, userText, schema, stop, done](std::optional<QByteArray> base64) mutable {
        if (stop.stop_requested())
            return done(CancellationError{});
        if (!base64)
            return done(genericError());
        QJsonObject user{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), userText}};
        if (!base64->isEmpty())
            user.insert(QStringLiteral("images"), QJsonArray{QString::fromLatin1(*base64)});
        chat.insert(QStringLiteral("messages"),
                    QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                           {QStringLiteral("content"), system}},
                               user});
        sendChat(QJsonDocument(chat).toJson(QJsonDocument::Compact), schema, stop, std::move(done));
    };

    if (!hasImage)
        return withImage(QByteArray());
    // The file is read and encoded off the main thread; a file gone by now fails the request.
    runner_.run(
        [imagePath](std::stop_token) -> std::optional<QByteArray> {
            QFile file(imagePath);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll().toBase64();
        },
        this, std::move(withImage), stop);
}

void LocalModelServerClient::sendChat(const QByteArray& body, const QJsonObject& schema, std::stop_token stop,
                                      std::function<void(LanguageModelOutcome)> done)
{
    send("POST", QStringLiteral("/api/chat"), body, kResponseTimeout, stop,
         [this, schema, done = std::move(done)](HttpResult result) {
             switch (result.kind) {
             case HttpResult::Kind::cancelled:
                 return done(CancellationError{});
             case HttpResult::Kind::refused:
                 return done(std::make_exception_ptr(SystemLanguageModel::Error{}));
             case HttpResult::Kind::timedOut:
             case HttpResult::Kind::notHttp:
             case HttpResult::Kind::tooLarge:
                 return done(genericError());
             case HttpResult::Kind::answered:
                 break;
             }
             if (result.status == 429 || result.status == 503) {
                 return done(std::make_exception_ptr(LanguageModelError{
                     LanguageModelError::Kind::rateLimited, retryDate(result.retryAfter, clock_.now())}));
             }
             if (result.status == 404)
                 return done(std::make_exception_ptr(SystemLanguageModel::Error{}));
             if (result.status != 200)
                 return done(genericError());

             QJsonParseError parseError;
             const auto document = QJsonDocument::fromJson(result.body, &parseError);
             if (parseError.error != QJsonParseError::NoError || !document.isObject())
                 return done(parsingError("reply is not a JSON object"));
             const auto reply = document.object();
             if (reply.value(QStringLiteral("done_reason")).toString() == QStringLiteral("length"))
                 return done(parsingError("answer was cut off"));
             const auto content = reply.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
             if (!content.isString())
                 return done(parsingError("reply has no message content"));
             const auto answer = QJsonDocument::fromJson(content.toString().toUtf8(), &parseError);
             if (parseError.error != QJsonParseError::NoError || !answer.isObject())
                 return done(parsingError("answer is not a JSON object"));
             if (!hasRequiredStrings(answer.object(), schema))
                 return done(parsingError("answer lacks a required text"));
             done(GeneratedContent{answer.object()});
         });
}

} // namespace quillfern
