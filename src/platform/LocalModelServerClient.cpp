/*
 * Talks to a model server on the loopback address over plain HTTP. A probe lists the server's
 * models and asks about each in turn until one reports image vision; a chat request sends the
 * prompt, at most one image and a JSON schema, and reads back a structured answer. The probe's
 * outcome and the chosen model sit in a mutex-guarded shared block, so availability() and
 * chosenModel() can read them while a probe runs, and a stale reading posts one probe to the main
 * loop. The HTTP runner's jobs build requests and read replies on its worker and hand a plain
 * result to a main-thread callback, where errors are made. respond() needs a model picked by an
 * earlier probe.
 */
#include "platform/LocalModelServerClient.h"

#include "platform/RegularFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>

#include <optional>

namespace quillfern {

// Held through a shared pointer so that a probe posted from availability() can tell, through a
// weak pointer, whether the client still exists before touching `this`.
struct LocalModelServerClient::Shared {
    std::mutex mutex;
    // Until the first probe answers, the model counts as getting ready.
    LanguageModelAvailability availability =
        LanguageModelAvailability::unavailable(LanguageModelAvailability::UnavailableReason::modelNotReady);
    // Empty until the first probe finishes; while empty, every reading counts as stale.
    std::optional<MonotonicTime> answeredAt;
    // Set when availability() posts a probe and cleared by finishProbe, so stale readings in the
    // meantime post no more probes.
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
    // Surrounding whitespace is dropped first; an empty or missing header names no moment.
    const QByteArray value = header.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qlonglong seconds = value.toLongLong(&isNumber);
    // A whole number counts as seconds: "120" gives now plus 120 seconds, "-5" gives nothing, and
    // "1.5" is not a whole number, so it falls through to the date form and fails there.
    if (isNumber)
        return seconds >= 0 ? std::optional(now.addingSeconds(static_cast<double>(seconds))) : std::nullopt;
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    // The format reads "GMT" as literal text, so the time parsed is marked as UTC here rather than
    // left in local time.
    date.setTimeZone(QTimeZone::utc());
    return Date::fromQDateTime(date);
}

QByteArray serverUrl(quint16 port, const QString& path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path).toLatin1();
}

HttpRequest serverRequest(quint16 port, const QString& path, const QByteArray& body)
{
    HttpRequest request;
    // A request with no body is a GET and one with a body a POST; the chat request starts with no
    // body and is switched to POST once its body is made on the worker.
    request.method = body.isEmpty() ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST");
    request.url = serverUrl(port, path);
    request.headers = {QByteArrayLiteral("Content-Type: application/json")};
    request.body = body;
    request.maxReplyBytes = LocalModelServerClient::kMaxReplyBytes;
    // Plain HTTP to the loopback address, nothing else.
    request.allowedSchemes = QByteArrayLiteral("http");
    // Nothing on this machine takes long to accept a connection; a model may think for minutes
    // before its first byte, so only the exchange's whole time bounds the reply.
    request.connectTimeout = LocalModelServerClient::kProbeTimeout;
    return request;
}

// What a chat exchange came to, read on the worker; errors are made from it on the main thread.
struct ChatReply {
    // Stays failed only where no exchange was made, as when the image could not be read.
    HttpResult::Kind kind = HttpResult::Kind::failed;
    bool imageUnreadable = false;
    int status = 0;
    QByteArray retryAfter;
    std::optional<QJsonObject> answer;
    // A fixed text naming why a 200 reply could not be read; null when nothing went wrong.
    const char* parsingFailure = nullptr;
};

// Every property the schema lists as required must be a string in the answer.
bool hasRequiredStrings(const QJsonObject& answer, const QJsonObject& schema)
{
    // A schema with no "required" list gives an empty array, so every answer passes.
    for (const auto& name : schema.value(QStringLiteral("required")).toArray()) {
        if (!answer.value(name.toString()).isString())
            return false;
    }
    return true;
}

ChatReply readChat(const HttpResult& result, const QJsonObject& schema)
{
    ChatReply reply;
    reply.kind = result.kind;
    reply.status = result.status;
    // Only a failed exchange or a status other than 200 keeps Retry-After; the main-thread
    // callback looks at it for 429 and 503.
    if (result.kind != HttpResult::Kind::answered || result.status != 200) {
        reply.retryAfter = result.header(QByteArrayLiteral("Retry-After"));
        return reply;
    }
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(result.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        reply.parsingFailure = "reply is not a JSON object";
        return reply;
    }
    const auto object = document.object();
    // A stop for length means the model hit its token limit, so the JSON it wrote is likely
    // incomplete.
    if (object.value(QStringLiteral("done_reason")).toString() == QStringLiteral("length")) {
        reply.parsingFailure = "answer was cut off";
        return reply;
    }
    const auto content = object.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    if (!content.isString()) {
        reply.parsingFailure = "reply has no message content";
        return reply;
    }
    // The message content must itself be a JSON object, since the request asked for output in the
    // schema's format.
    const auto answer = QJsonDocument::fromJson(content.toString().toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !answer.isObject()) {
        reply.parsingFailure = "answer is not a JSON object";
        return reply;
    }
    if (!hasRequiredStrings(answer.object(), schema)) {
        reply.parsingFailure = "answer lacks a required text";
        return reply;
    }
    reply.answer = answer.object();
    return reply;
}

// The names of the models the server lists; none when it did not answer.
std::optional<QStringList> readModelNames(const HttpResult& result)
{
    // No answer at all gives nothing, which the probe reports as a device that is not eligible.
    if (result.kind != HttpResult::Kind::answered)
        return std::nullopt;
    QStringList names;
    // An answer with another status gives an empty list, so the probe ends with the model not
    // ready.
    if (result.status != 200)
        return names;
    // A body that is not a JSON object, or has no "models" array, reads as an empty list.
    const auto models = QJsonDocument::fromJson(result.body).object().value(QStringLiteral("models")).toArray();
    for (const auto& model : models) {
        const auto object = model.toObject();
        QString name = object.value(QStringLiteral("model")).toString();
        // Each entry's "model" field is taken, else its "name"; entries with neither are skipped.
        if (name.isEmpty())
            name = object.value(QStringLiteral("name")).toString();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Whether the model can see images; none when the server did not answer.
std::optional<bool> readSeesImages(const HttpResult& result)
{
    if (result.kind != HttpResult::Kind::answered)
        return std::nullopt;
    // Any status but 200 counts as a model without vision, so the probe moves on to the next name.
    if (result.status != 200)
        return false;
    const auto capabilities =
        QJsonDocument::fromJson(result.body).object().value(QStringLiteral("capabilities")).toArray();
    return capabilities.contains(QJsonValue(QStringLiteral("vision")));
}

} // namespace

LocalModelServerClient::LocalModelServerClient(MainLoop& mainLoop, const Clock& clock, BackgroundRunner& runner,
                                               quint16 port, QObject* parent)
    : QObject(parent)
    , mainLoop_(mainLoop)
    , clock_(clock)
    , port_(port)
    , http_(mainLoop, runner)
    , shared_(std::make_shared<Shared>())
{
}

LocalModelServerClient::~LocalModelServerClient() = default;

LanguageModelAvailability LocalModelServerClient::availability()
{
    std::lock_guard lock(shared_->mutex);
    // Stale when no probe has answered yet or the last answer is at least kAvailabilityLifetime
    // old; the cached value is returned either way without waiting.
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
    // A waiter is added even while a probe runs; startProbe then returns early and the waiter is
    // answered when the running probe finishes.
    if (done)
        probeWaiters_.push_back(std::move(done));
    startProbe();
}

template <class Read, class Done>
void LocalModelServerClient::probeRequest(const QString& path, const QByteArray& body, Read read, Done done)
{
    // The empty stop token means probes are never cancelled; only kProbeTimeout bounds them.
    // `read` runs inside the job, on the worker.
    http_.run(
        kProbeTimeout, {},
        [request = serverRequest(port_, path, body), read](const auto& perform) { return read(perform(request)); },
        std::move(done));
}

void LocalModelServerClient::startProbe()
{
    if (probing_)
        return;
    probing_ = true;
    // Listing the models comes first; no answer ends the probe at once as a device that is not
    // eligible.
    probeRequest(QStringLiteral("/api/tags"), {}, &readModelNames, [this](std::optional<QStringList> names) {
        if (!names)
            return finishProbe(LanguageModelAvailability::unavailable(Reason::deviceNotEligible), {});
        probeModels(*names, 0);
    });
}

// Asks about one name at a time, in the server's order, and takes the first that sees images: with
// names a and b where only b has vision, a's reply moves on to index 1 and b is chosen. Past the
// end, the empty list included, the model counts as not ready.
void LocalModelServerClient::probeModels(QStringList names, int index)
{
    if (index >= names.size())
        return finishProbe(LanguageModelAvailability::unavailable(Reason::modelNotReady), {});
    const QString name = names[index];
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("model"), name}}).toJson(QJsonDocument::Compact);
    probeRequest(QStringLiteral("/api/show"), body, &readSeesImages,
                 [this, names, index, name](std::optional<bool> seesImages) {
                     // A server that stops answering partway through ends the whole probe, not
                     // just this name.
                     if (!seesImages)
                         return finishProbe(LanguageModelAvailability::unavailable(Reason::deviceNotEligible), {});
                     if (*seesImages)
                         return finishProbe(LanguageModelAvailability::available(), name);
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
        // Cleared so that the next stale reading may post a fresh probe.
        shared_->probeRequested = false;
    }
    probing_ = false;
    // The waiters are taken out before any is called, so a waiter that calls checkAvailability
    // starts a new probe with its own list instead of being answered by this loop.
    auto waiters = std::move(probeWaiters_);
    probeWaiters_.clear();
    for (auto& waiter : waiters)
        waiter(availability);
}

void LocalModelServerClient::respond(const QString& instructions, const QList<PromptPart>& prompt,
                                     const QJsonObject& schema, const GenerationOptions& options,
                                     std::stop_token stop, std::function<void(LanguageModelOutcome)> done)
{
    const QString model = chosenModel();
    // No model means no probe has found one with vision yet.
    if (model.isEmpty())
        return done(std::make_exception_ptr(SystemLanguageModel::Error{}));

    QStringList texts;
    std::optional<QString> imagePath;
    // Non-empty texts are kept and later joined with blank lines; only the first image is sent and
    // any further images are ignored.
    for (const auto& part : prompt) {
        if (part.kind == PromptPart::Kind::text) {
            if (!part.text.isEmpty())
                texts.append(part.text);
        } else if (!imagePath) {
            imagePath = part.imagePath;
        }
    }

    QJsonObject modelOptions;
    if (options.temperature)
        modelOptions.insert(QStringLiteral("temperature"), *options.temperature);
    if (options.maximumResponseTokens)
        modelOptions.insert(QStringLiteral("num_predict"), *options.maximumResponseTokens);
    QJsonObject chat{
        {QStringLiteral("model"), model},
        {QStringLiteral("format"), schema},
        {QStringLiteral("options"), modelOptions},
        {QStringLiteral("stream"), false},
    };
    // The schema follows the instructions after a blank line, compacted, so the model sees the
    // shape it must fill in.
    const QString system =
        instructions + QStringLiteral("\n\n") + QString::fromUtf8(QJsonDocument(schema).toJson(QJsonDocument::Compact));
    const QString userText = texts.join(QStringLiteral("\n\n"));

    // The image is read and encoded, the request made, sent and its reply read, all on the
    // worker: a large screenshot's request takes long enough to make the main thread stutter.
    auto job = [request = serverRequest(port_, QStringLiteral("/api/chat"), {}), chat, system, userText, imagePath,
                schema](const auto& perform) mutable -> ChatReply {
        QJsonObject user{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), userText}};
        if (imagePath) {
            const auto bytes = readRegularFile(*imagePath);
            // An unreadable image ends the job before any request is sent; the callback reports it
            // as a generic error.
            if (!bytes) {
                ChatReply reply;
                reply.imageUnreadable = true;
                return reply;
            }
            user.insert(QStringLiteral("images"), QJsonArray{QString::fromLatin1(bytes->toBase64())});
        }
        chat.insert(QStringLiteral("messages"),
                    QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                           {QStringLiteral("content"), system}},
                               user});
        request.method = QByteArrayLiteral("POST");
        request.body = QJsonDocument(chat).toJson(QJsonDocument::Compact);
        return readChat(perform(request), schema);
    };
    http_.run(kResponseTimeout, stop, std::move(job),
              [this, stop, done = std::move(done)](ChatReply reply) {
                  // Cancellation is checked before anything else, so a stopped request reports
                  // CancellationError whatever the server said.
                  if (stop.stop_requested() || reply.kind == HttpResult::Kind::cancelled)
                      return done(CancellationError{});
                  if (reply.imageUnreadable)
                      return done(genericError());
                  switch (reply.kind) {
                  // A refused exchange is reported like a missing model, through
                  // SystemLanguageModel::Error.
                  case HttpResult::Kind::refused:
                      return done(std::make_exception_ptr(SystemLanguageModel::Error{}));
                  case HttpResult::Kind::answered:
                      break;
                  default:
                      return done(genericError());
                  }
                  // Busy or overloaded servers give a rate-limit error whose retry moment may be
                  // empty when Retry-After names none.
                  if (reply.status == 429 || reply.status == 503) {
                      return done(std::make_exception_ptr(LanguageModelError{
                          LanguageModelError::Kind::rateLimited, retryDate(reply.retryAfter, clock_.now())}));
                  }
                  // A 404 is taken as the chosen model no longer being there.
                  if (reply.status == 404)
                      return done(std::make_exception_ptr(SystemLanguageModel::Error{}));
                  if (reply.status != 200)
                      return done(genericError());
                  if (reply.parsingFailure)
                      return done(parsingError(reply.parsingFailure));
                  // Only a 200 reply that passed every check in readChat reaches here, so the
                  // answer is present.
                  done(GeneratedContent{*reply.answer});
              });
}

} // namespace quillfern
