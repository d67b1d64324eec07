#include "platform/LocalModelServerClient.h"
#include "support/AnalysisFakeModelServer.h"
#include "support/AnalysisTestLoop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillfern;
using namespace quillfern::testing;
using Reason = LanguageModelAvailability::UnavailableReason;

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray tags(const QStringList& names)
{
    QJsonArray models;
    for (const auto& name : names)
        models.append(QJsonObject{{"name", name}, {"model", name}});
    return json({{"models", models}});
}

QByteArray show(bool vision)
{
    QJsonArray capabilities{"completion"};
    if (vision)
        capabilities.append("vision");
    return json({{"capabilities", capabilities}});
}

QByteArray chatAnswer(const QString& content, const QString& doneReason = "stop")
{
    return json({{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}, {"done", true},
                 {"done_reason", doneReason}});
}

const QJsonObject kSchema{
    {"type", "object"},
    {"properties", QJsonObject{{"description", QJsonObject{{"type", "string"}}},
                               {"filename", QJsonObject{{"type", "string"}}}}},
    {"required", QJsonArray{"description", "filename"}},
    {"additionalProperties", false},
};

// A server with one vision model whose chat answers come from `chat`.
FakeModelServer::Handler visionServer(std::function<std::optional<QByteArray>(const ReceivedRequest&)> chat)
{
    return [chat](const ReceivedRequest& request) -> std::optional<QByteArray> {
        if (request.path == "/api/tags")
            return FakeModelServer::response(200, tags({"vision:1"}));
        if (request.path == "/api/show")
            return FakeModelServer::response(200, show(true));
        return chat(request);
    };
}

struct Fixture {
    QtLoopWithManualTimers loop;
    ImmediateRunner runner{loop};

    LanguageModelAvailability probe(LocalModelServerClient& client)
    {
        std::optional<LanguageModelAvailability> result;
        client.checkAvailability([&](LanguageModelAvailability availability) { result = availability; });
        EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); }));
        return result.value_or(LanguageModelAvailability{});
    }

    std::optional<LanguageModelOutcome> respond(LocalModelServerClient& client, const QList<PromptPart>& parts,
                                                std::stop_token stop = {}, std::function<void()> whileWaiting = {})
    {
        std::optional<LanguageModelOutcome> outcome;
        client.respond("Be brief.", parts, kSchema, GenerationOptions{0.2, 250}, stop,
                       [&](LanguageModelOutcome o) { outcome = std::move(o); });
        if (whileWaiting)
            whileWaiting();
        EXPECT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
        return outcome;
    }
};

// What an outcome amounts to, as a short name, and the reset date of a rate limit.
std::pair<QString, std::optional<Date>> classify(const std::optional<LanguageModelOutcome>& outcome)
{
    if (!outcome)
        return {"none", std::nullopt};
    if (std::holds_alternative<GeneratedContent>(*outcome))
        return {"content", std::nullopt};
    if (std::holds_alternative<CancellationError>(*outcome))
        return {"cancelled", std::nullopt};
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(*outcome));
    } catch (const LanguageModelError& error) {
        if (error.kind == LanguageModelError::Kind::rateLimited)
            return {"rateLimited", error.resetDate};
        return {error.kind == LanguageModelError::Kind::generic ? "generic" : "other model error", std::nullopt};
    } catch (const SystemLanguageModel::Error&) {
        return {"unavailable", std::nullopt};
    } catch (const GeneratedContent::ParsingError&) {
        return {"parsing", std::nullopt};
    } catch (...) {
        return {"unknown", std::nullopt};
    }
}

} // namespace

TEST(LocalModelServerClient, AvailabilityFollowsWhatTheServerAnswers)
{
    Fixture f;
    {
        // Nothing listens on a port that was just closed.
        FakeModelServer closed([](const ReceivedRequest&) { return std::nullopt; });
        closed.close();
        LocalModelServerClient client(f.loop, f.loop, f.runner, closed.port());
        EXPECT_EQ(f.probe(client), LanguageModelAvailability::unavailable(Reason::deviceNotEligible));
    }
    {
        FakeModelServer server([](const ReceivedRequest& request) -> std::optional<QByteArray> {
            if (request.path == "/api/tags")
                return FakeModelServer::response(200, tags({"text:1", "text:2"}));
            return FakeModelServer::response(200, show(false));
        });
        LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
        EXPECT_EQ(f.probe(client), LanguageModelAvailability::unavailable(Reason::modelNotReady));
        EXPECT_EQ(server.requests().size(), 3);
    }
    {
        FakeModelServer server([](const ReceivedRequest& request) -> std::optional<QByteArray> {
            if (request.path == "/api/tags")
                return FakeModelServer::response(200, tags({"text:1", "eyes:1", "eyes:2"}));
            const auto model = QJsonDocument::fromJson(request.body).object().value("model").toString();
            return FakeModelServer::response(200, show(model.startsWith("eyes")));
        });
        LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
        EXPECT_EQ(f.probe(client), LanguageModelAvailability::available());
        EXPECT_EQ(client.chosenModel(), "eyes:1");
        ASSERT_EQ(server.requests().size(), 3) << "the models after the first vision model are not asked";
        EXPECT_EQ(server.requests()[0].method, "GET");
        EXPECT_EQ(server.requests()[0].path, "/api/tags");
        EXPECT_EQ(server.requests()[2].path, "/api/show");
    }
    {
        FakeModelServer silent([](const ReceivedRequest&) { return std::nullopt; });
        LocalModelServerClient client(f.loop, f.loop, f.runner, silent.port());
        std::optional<LanguageModelAvailability> result;
        client.checkAvailability([&](LanguageModelAvailability a) { result = a; });
        ASSERT_TRUE(processEventsUntil([&] { return silent.requests().size() == 1; }));
        f.loop.advance(LocalModelServerClient::kProbeTimeout);
        ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, LanguageModelAvailability::unavailable(Reason::deviceNotEligible));
    }
}

TEST(LocalModelServerClient, ReadingAvailabilityNeverWaitsAndRefreshesWhenOld)
{
    Fixture f;
    FakeModelServer server(visionServer([](const ReceivedRequest&) { return std::nullopt; }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());

    EXPECT_EQ(client.availability(), LanguageModelAvailability::unavailable(Reason::modelNotReady));
    ASSERT_TRUE(processEventsUntil([&] { return client.availability().isAvailable(); }));
    const auto asked = server.requests().size();
    EXPECT_EQ(asked, 2);

    client.availability();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), asked) << "a fresh answer is reused";

    f.loop.advance(LocalModelServerClient::kAvailabilityLifetime);
    EXPECT_TRUE(client.availability().isAvailable()) << "the old answer is given while a new probe runs";
    EXPECT_TRUE(processEventsUntil([&] { return server.requests().size() == asked + 2; }));
}

TEST(LocalModelServerClient, ChatRequestCarriesInstructionsSchemaPartsImageAndOptions)
{
    Fixture f;
    QTemporaryDir folder;
    const QString imagePath = folder.filePath("shot.png");
    const QByteArray imageBytes("\x89PNG\r\n\x1a\n some bytes \x00\xff", 22);
    {
        QFile file(imagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(imageBytes);
    }
    FakeModelServer server(visionServer([](const ReceivedRequest&) {
        return FakeModelServer::response(200, chatAnswer(R"({"description":"A window.","filename":"window"})"));
    }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
    ASSERT_TRUE(f.probe(client).isAvailable());

    struct Case {
        const char* name;
        QList<PromptPart> parts;
        QString userText;
    };
    const Case cases[] = {
        {"with text", {PromptPart::makeText("Describe."), PromptPart::makeImageFile(imagePath), PromptPart::makeText("Seen:\nTotal")},
            "Describe.\n\nSeen:\nTotal"},
        {"empty third part", {PromptPart::makeText("Describe."), PromptPart::makeImageFile(imagePath), PromptPart::makeText("")},
            "Describe."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = f.respond(client, c.parts);
        ASSERT_EQ(classify(outcome).first, "content");
        EXPECT_EQ(std::get<GeneratedContent>(*outcome).properties,
                  (QJsonObject{{"description", "A window."}, {"filename", "window"}}));

        const auto& request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api/chat");
        const auto body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("model").toString(), "vision:1");
        EXPECT_EQ(body.value("stream"), QJsonValue(false));
        EXPECT_EQ(body.value("format").toObject(), kSchema);
        EXPECT_EQ(body.value("options").toObject(), (QJsonObject{{"temperature", 0.2}, {"num_predict", 250}}));
        const auto messages = body.value("messages").toArray();
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
        EXPECT_EQ(messages[0].toObject().value("content").toString(), "Be brief.\n\n" + QString::fromUtf8(json(kSchema)));
        const auto user = messages[1].toObject();
        EXPECT_EQ(user.value("role").toString(), "user");
        EXPECT_EQ(user.value("content").toString(), c.userText);
        ASSERT_EQ(user.value("images").toArray().size(), 1);
        EXPECT_EQ(QByteArray::fromBase64(user.value("images").toArray()[0].toString().toLatin1()), imageBytes);
    }

    const auto gone = f.respond(client, {PromptPart::makeText("Describe."), PromptPart::makeImageFile(folder.filePath("gone.png"))});
    EXPECT_EQ(classify(gone).first, "generic") << "a file gone before it is attached";
}

TEST(LocalModelServerClient, ServerAnswersMapToTheModelsErrors)
{
    Fixture f;
    QtLoopWithManualTimers& clock = f.loop;
    const Date httpDate = Date::fromQDateTime(QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC));
    struct Case {
        const char* name;
        QByteArray response;
        QString expected;
        std::optional<Date> resetDate;
    };
    const Case cases[] = {
        {"429 in seconds", FakeModelServer::response(429, "{}", "Retry-After: 120\r\n"), "rateLimited",
            clock.now().addingSeconds(120)},
        {"429 as a date", FakeModelServer::response(429, "{}", "Retry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n"),
            "rateLimited", httpDate},
        {"429 unparsable", FakeModelServer::response(429, "{}", "Retry-After: soon\r\n"), "rateLimited", std::nullopt},
        {"503 without", FakeModelServer::response(503, "{}"), "rateLimited", std::nullopt},
        {"404", FakeModelServer::response(404, "{}"), "unavailable", std::nullopt},
        {"500", FakeModelServer::response(500, "{}"), "generic", std::nullopt},
        {"not HTTP", QByteArray("garbage\r\n\r\n"), "generic", std::nullopt},
        {"not JSON", FakeModelServer::response(200, "<html>"), "parsing", std::nullopt},
        {"content not JSON", FakeModelServer::response(200, chatAnswer("A window")), "parsing", std::nullopt},
        {"missing field", FakeModelServer::response(200, chatAnswer(R"({"description":"A window."})")), "parsing",
            std::nullopt},
        {"wrong type", FakeModelServer::response(200, chatAnswer(R"({"description":"A","filename":7})")), "parsing",
            std::nullopt},
        {"truncated", FakeModelServer::response(200, chatAnswer(R"({"description":"A","filename":"b"})", "length")),
            "parsing", std::nullopt},
        {"over the size bound",
            FakeModelServer::response(200, QByteArray(LocalModelServerClient::kMaxReplyBytes + 1, ' ')), "generic",
            std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray response = c.response;
        FakeModelServer server(visionServer([response](const ReceivedRequest&) { return response; }));
        LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
        ASSERT_TRUE(f.probe(client).isAvailable());
        const auto [kind, resetDate] = classify(f.respond(client, {PromptPart::makeText("Describe.")}));
        EXPECT_EQ(kind, c.expected);
        EXPECT_EQ(resetDate, c.resetDate);
    }
}

TEST(LocalModelServerClient, StallsRedirectsProxiesAndCancellationNeverHang)
{
    Fixture f;
    FakeModelServer elsewhere([](const ReceivedRequest&) {
        return FakeModelServer::response(200, chatAnswer(R"({"description":"A","filename":"b"})"));
    });
    const QByteArray redirect = FakeModelServer::response(
        302, "", "Location: http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/api/chat\r\n");

    // A proxy, from the environment or set for the whole program, must not see anything.
    const QByteArray oldProxy = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(elsewhere.port()));
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", elsewhere.port()));

    bool answer = true;
    FakeModelServer server(visionServer([&](const ReceivedRequest&) -> std::optional<QByteArray> {
        if (!answer)
            return std::nullopt;
        return redirect;
    }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
    ASSERT_TRUE(f.probe(client).isAvailable());

    EXPECT_EQ(classify(f.respond(client, {PromptPart::makeText("x")})).first, "generic") << "redirect";

    answer = false;
    const auto stalled = f.respond(client, {PromptPart::makeText("x")}, {}, [&] {
        ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() == 4; }));
        f.loop.advance(LocalModelServerClient::kResponseTimeout - std::chrono::seconds(1));
        QCoreApplication::processEvents();
        f.loop.advance(std::chrono::seconds(1));
    });
    EXPECT_EQ(classify(stalled).first, "generic") << "time-out";

    std::stop_source stop;
    const auto cancelled = f.respond(client, {PromptPart::makeText("x")}, stop.get_token(), [&] {
        ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() == 5; }));
        stop.request_stop();
    });
    EXPECT_EQ(classify(cancelled).first, "cancelled");
    EXPECT_EQ(f.loop.pendingTimers(), 0u) << "no time-out left behind";

    server.close();
    answer = true;
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    if (oldProxy.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", oldProxy);
}
