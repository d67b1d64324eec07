/*
 * Drives LocalModelServerClient against a fake local model server on a loopback port, checking
 * what it asks and how it reads the answers. Availability is probed with a GET of /api/tags and
 * then one /api/show per listed model until a vision model turns up. A reply is a chat POST whose
 * body carries the schema, prompt parts and options. Time-outs run on a manual clock, so tests
 * advance it rather than wait, and ServerFixture pumps events until each callback lands. classify
 * turns an outcome into a short name, so each case compares a string and, for rate limits, a reset
 * date.
 */
#include "platform/LocalModelServerClient.h"
#include "support/AnalysisFakeModelServer.h"
#include "support/AnalysisTestLoop.h"
#include "support/ImagingThreadRunner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillfern;
using namespace quillfern::testing;
using Reason = LanguageModelAvailability::UnavailableReason;

namespace {

// Compact form matters: the system message is compared against the schema serialized this same
// way.
QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Lists each name as both name and model, in the shape of a tags answer.
QByteArray tags(const QStringList& names)
{
    QJsonArray models;
    for (const auto& name : names)
        models.append(QJsonObject{{"name", name}, {"model", name}});
    return json({{"models", models}});
}

// Every model claims completion; vision is added only when asked, and only a model with vision
// makes the client available.
QByteArray show(bool vision)
{
    QJsonArray capabilities{"completion"};
    if (vision)
        capabilities.append("vision");
    return json({{"capabilities", capabilities}});
}

// done_reason defaults to stop; the truncated case passes length to show that an answer cut short
// is refused even when its content parses.
QByteArray chatAnswer(const QString& content, const QString& doneReason = "stop")
{
    return json({{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}, {"done", true},
                 {"done_reason", doneReason}});
}

// Both fields must be present strings and nothing else is allowed; the missing-field and
// wrong-type cases are judged against these rules.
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
        // Whatever chat returns decides the reply, including no bytes at all, which leaves the
        // request unanswered and the client waiting.
        return chat(request);
    };
}

// The exchanges block their worker, so they get threads of their own while this thread serves.
struct ServerFixture {
    // The same loop is passed as both of the client's first two arguments, and its timers only
    // move when a test advances it.
    QtLoopWithManualTimers loop;
    ImagingThreadRunner runner;

    // Completions still on their way reach the runner; the client, gone by now, stopped its exchanges.
    ~ServerFixture() { runner.waitUntilIdle(); }

    // If the callback never comes, the expectation fails and a default availability is returned so
    // the caller's comparison still runs.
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
        // The fixed instructions, schema and options here are what the chat body test checks: 0.2
        // becomes temperature and 250 becomes num_predict.
        client.respond("Be brief.", parts, kSchema, GenerationOptions{0.2, 250}, stop,
                       [&](LanguageModelOutcome o) { outcome = std::move(o); });
        // whileWaiting runs after the request has started and before events are pumped, so a test
        // can move the clock or request a stop while the exchange is in flight.
        if (whileWaiting)
            whileWaiting();
        EXPECT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
        return outcome;
    }
};

// What an outcome amounts to, as a short name, and the reset date of a rate limit.
std::pair<QString, std::optional<Date>> classify(const std::optional<LanguageModelOutcome>& outcome)
{
    // No outcome means the callback did not run before processEventsUntil gave up.
    if (!outcome)
        return {"none", std::nullopt};
    if (std::holds_alternative<GeneratedContent>(*outcome))
        return {"content", std::nullopt};
    if (std::holds_alternative<CancellationError>(*outcome))
        return {"cancelled", std::nullopt};
    // Errors travel as an exception_ptr, so it is rethrown and caught by type; an exception of any
    // other type is reported as unknown.
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(*outcome));
    } catch (const LanguageModelError& error) {
        if (error.kind == LanguageModelError::Kind::rateLimited)
            return {"rateLimited", error.resetDate};
        // All kinds other than rateLimited and generic share one name.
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
    ServerFixture f;
    {
        // Nothing listens on a port that was just closed.
        FakeModelServer closed([](const ReceivedRequest&) { return std::nullopt; });
        closed.close();
        LocalModelServerClient client(f.loop, f.loop, f.runner, closed.port());
        // A refused connection reads as a device that cannot run the model, not as a model still
        // getting ready.
        EXPECT_EQ(f.probe(client), LanguageModelAvailability::unavailable(Reason::deviceNotEligible));
    }
    {
        FakeModelServer server([](const ReceivedRequest& request) -> std::optional<QByteArray> {
            if (request.path == "/api/tags")
                return FakeModelServer::response(200, tags({"text:1", "text:2"}));
            return FakeModelServer::response(200, show(false));
        });
        LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
        // Two text-only models take one tags request plus one show request each, three in all, and
        // without vision the answer is modelNotReady.
        EXPECT_EQ(f.probe(client), LanguageModelAvailability::unavailable(Reason::modelNotReady));
        EXPECT_EQ(server.requests().size(), 3);
    }
    {
        FakeModelServer server([](const ReceivedRequest& request) -> std::optional<QByteArray> {
            if (request.path == "/api/tags")
                return FakeModelServer::response(200, tags({"text:1", "eyes:1", "eyes:2"}));
            // The show request names its model in the JSON body; only the eyes models report
            // vision here.
            const auto model = QJsonDocument::fromJson(request.body).object().value("model").toString();
            return FakeModelServer::response(200, show(model.startsWith("eyes")));
        });
        LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
        EXPECT_EQ(f.probe(client), LanguageModelAvailability::available());
        // Listed order decides: text:1 is asked first and has no vision, and eyes:1 is the first
        // with vision and is chosen.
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
        // Waiting for the request first makes sure the probe is underway before its time-out is
        // crossed on the manual clock.
        ASSERT_TRUE(processEventsUntil([&] { return silent.requests().size() == 1; }));
        f.loop.advance(LocalModelServerClient::kProbeTimeout);
        ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
        // A server that accepts but never answers ends the same way as a closed port.
        EXPECT_EQ(*result, LanguageModelAvailability::unavailable(Reason::deviceNotEligible));
    }
}

TEST(LocalModelServerClient, ReadingAvailabilityNeverWaitsAndRefreshesWhenOld)
{
    ServerFixture f;
    // The chat handler is never reached here; only the probe's tags and show requests are
    // answered.
    FakeModelServer server(visionServer([](const ReceivedRequest&) { return std::nullopt; }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());

    // Before any probe has finished, the client answers modelNotReady at once and a probe starts
    // behind it, as the next line shows by reaching available without another call.
    EXPECT_EQ(client.availability(), LanguageModelAvailability::unavailable(Reason::modelNotReady));
    ASSERT_TRUE(processEventsUntil([&] { return client.availability().isAvailable(); }));
    const auto asked = server.requests().size();
    // Two requests: tags, then show for the single model vision:1.
    EXPECT_EQ(asked, 2);

    client.availability();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), asked) << "a fresh answer is reused";

    // Crossing the lifetime on the manual clock is what turns the next read into a refresh, with
    // two more requests following.
    f.loop.advance(LocalModelServerClient::kAvailabilityLifetime);
    EXPECT_TRUE(client.availability().isAvailable()) << "the old answer is given while a new probe runs";
    EXPECT_TRUE(processEventsUntil([&] { return server.requests().size() == asked + 2; }));
}

TEST(LocalModelServerClient, ChatRequestCarriesInstructionsSchemaPartsImageAndOptions)
{
    ServerFixture f;
    QTemporaryDir folder;
    const QString imagePath = folder.filePath("shot.png");
    // The explicit length of 22 keeps the embedded zero byte and the one after it, which a plain C
    // string would cut off.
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
    // The probe picks vision:1, which every chat body must then name.
    ASSERT_TRUE(f.probe(client).isAvailable());

    struct Case {
        const char* name;
        QList<PromptPart> parts;
        QString userText;
    };
    // Text parts are joined with a blank line and image parts are left out of the text: Describe.
    // and Seen:\nTotal give Describe.\n\nSeen:\nTotal. An empty text part adds nothing, not even a
    // separator, so the second case is just Describe.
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
        // The system message is the instructions, a blank line, then the compact schema JSON, so
        // the schema appears there as well as in format.
        EXPECT_EQ(messages[0].toObject().value("content").toString(), "Be brief.\n\n" + QString::fromUtf8(json(kSchema)));
        const auto user = messages[1].toObject();
        EXPECT_EQ(user.value("role").toString(), "user");
        EXPECT_EQ(user.value("content").toString(), c.userText);
        ASSERT_EQ(user.value("images").toArray().size(), 1);
        // The image travels as base64 in the user message's images array and decodes back to the
        // exact file bytes.
        EXPECT_EQ(QByteArray::fromBase64(user.value("images").toArray()[0].toString().toLatin1()), imageBytes);
    }

    const auto gone = f.respond(client, {PromptPart::makeText("Describe."), PromptPart::makeImageFile(folder.filePath("gone.png"))});
    EXPECT_EQ(classify(gone).first, "generic") << "a file gone before it is attached";
}

TEST(LocalModelServerClient, ServerAnswersMapToTheModelsErrors)
{
    ServerFixture f;
    QtLoopWithManualTimers& clock = f.loop;
    // Built in UTC to match the GMT date form of the second Retry-After case.
    const Date httpDate = Date::fromQDateTime(QDateTime(QDate(2015, 10, 21), QTime(7, 28), Qt::UTC));
    struct Case {
        const char* name;
        QByteArray response;
        QString expected;
        std::optional<Date> resetDate;
    };
    // Retry-After in seconds counts from the manual clock's now, so 120 gives now plus 120
    // seconds. An unreadable value, or a 503 without the header, is still a rate limit, just with
    // no reset date.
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
    // Each case gets its own server and client, so no earlier answer or chosen model carries over.
    // A 404 maps to the unavailable error; a 500, a reply that is not HTTP, or one past
    // kMaxReplyBytes is generic. Bad JSON at either level, a missing or mistyped field, or
    // done_reason length is a parsing error.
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
    ServerFixture f;
    FakeModelServer elsewhere([](const ReceivedRequest&) {
        return FakeModelServer::response(200, chatAnswer(R"({"description":"A","filename":"b"})"));
    });
    // The redirect points at elsewhere, which answers with valid content, so following it would
    // succeed and leave a request there.
    const QByteArray redirect = FakeModelServer::response(
        302, "", "Location: http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/api/chat\r\n");

    // A proxy from the environment must not see anything.
    const char* proxyVariables[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    std::vector<QByteArray> oldProxies;
    for (const char* name : proxyVariables) {
        oldProxies.push_back(qgetenv(name));
        // Every proxy variable points at elsewhere too, so using the environment's proxy would
        // also show up in its requests.
        qputenv(name, "http://127.0.0.1:" + QByteArray::number(elsewhere.port()));
    }
    // Clearing no_proxy leaves loopback without an exemption from the proxy variables.
    qunsetenv("no_proxy");

    bool answer = true;
    FakeModelServer server(visionServer([&](const ReceivedRequest&) -> std::optional<QByteArray> {
        if (!answer)
            return std::nullopt;
        return redirect;
    }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
    ASSERT_TRUE(f.probe(client).isAvailable());

    // The redirect is not followed, so the chat ends as a generic error.
    EXPECT_EQ(classify(f.respond(client, {PromptPart::makeText("x")})).first, "generic") << "redirect";

    answer = false;
    // Four requests by then: tags, show, the redirected chat, and this one, which the server
    // leaves unanswered.
    const auto stalled = f.respond(client, {PromptPart::makeText("x")}, {}, [&] {
        ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() == 4; }));
        // The clock crosses kResponseTimeout in two steps, one second short and then the rest,
        // with events handled in between.
        f.loop.advance(LocalModelServerClient::kResponseTimeout - std::chrono::seconds(1));
        QCoreApplication::processEvents();
        f.loop.advance(std::chrono::seconds(1));
    });
    EXPECT_EQ(classify(stalled).first, "generic") << "time-out";

    std::stop_source stop;
    const auto cancelled = f.respond(client, {PromptPart::makeText("x")}, stop.get_token(), [&] {
        // The fifth request hangs too; stopping its token ends it as cancelled.
        ASSERT_TRUE(processEventsUntil([&] { return server.requests().size() == 5; }));
        stop.request_stop();
    });
    EXPECT_EQ(classify(cancelled).first, "cancelled");
    EXPECT_EQ(f.loop.pendingTimers(), 0u) << "no time-out left behind";

    server.close();
    answer = true;
    // Nothing reached elsewhere, so neither the redirect nor any proxy was used.
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    for (std::size_t i = 0; i < std::size(proxyVariables); ++i) {
        // A null value means the variable was unset before the test, so it is unset again rather
        // than set empty.
        if (oldProxies[i].isNull())
            qunsetenv(proxyVariables[i]);
        else
            qputenv(proxyVariables[i], oldProxies[i]);
    }
}

TEST(LocalModelServerClient, EndlessRepliesStopAtTheCap)
{
    // The most the server can have handed over when the client stops at the cap: the cap, what
    // the kernel buffers on both sides of the connection, and one piece in flight.
    qint64 receiveBufferMost = 6 * 1024 * 1024;
    {
        // The third number in tcp_rmem is the largest receive buffer; the 6 MiB default stands
        // when the file cannot be read.
        QFile limits("/proc/sys/net/ipv4/tcp_rmem");
        if (limits.open(QIODevice::ReadOnly))
            receiveBufferMost = limits.readAll().simplified().split(' ').value(2).toLongLong();
    }
    // Sixteen chunks of 64 KiB, each led by its size in hex, make up the chunked body the flood
    // sends.
    const QByteArray piece(64 * 1024, 'x');
    const qint64 bound = LocalModelServerClient::kMaxReplyBytes + receiveBufferMost
        + 2 * FakeModelServer::kFloodSendBuffer + piece.size();

    QByteArray chunks;
    for (int i = 0; i < 16; ++i)
        chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray path;
        FakeModelServer::Flood flood;
    };
    // Each flood is a head and then a body that keeps coming until the client closes the
    // connection. The second case's chunk size, 2^60 in hex, is a 1 followed by fifteen zeros, far
    // past any cap. A head with neither Content-Length nor chunking leaves the body running to the
    // end of the connection.
    const Case cases[] = {
        {"fast chunks without end, to a description", "/api/chat", {chunkedHead, chunks}},
        {"one chunk announced as 2^60 bytes, to a description", "/api/chat",
            {chunkedHead + QByteArray::number(qint64(1) << 60, 16) + "\r\n", piece}},
        {"fast chunks without end, to a probe", "/api/tags", {chunkedHead, chunks}},
        {"a body without a length, to a probe", "/api/tags",
            {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", piece}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFixture f;
        FakeModelServer server(visionServer([](const ReceivedRequest&) { return std::nullopt; }));
        LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
        // For tags the flood is set before the first probe, so availability itself fails as
        // deviceNotEligible; for chat the probe runs normally first and only the chat reply
        // floods.
        if (c.path == "/api/tags") {
            server.floodOn(c.path, c.flood);
            EXPECT_EQ(f.probe(client), LanguageModelAvailability::unavailable(Reason::deviceNotEligible));
        } else {
            ASSERT_TRUE(f.probe(client).isAvailable());
            server.floodOn(c.path, c.flood);
            EXPECT_EQ(classify(f.respond(client, {PromptPart::makeText("Describe.")})).first, "generic");
        }
        ASSERT_TRUE(processEventsUntil([&] { return server.openFloods() == 0; })) << "the client closed the connection";
        // The server got past the cap before the client closed, but no further than the bound
        // computed above.
        EXPECT_GT(server.floodedBytes(), LocalModelServerClient::kMaxReplyBytes);
        EXPECT_LE(server.floodedBytes(), bound);
    }
}

TEST(LocalModelServerClient, AnnouncedLengthOverTheCapIsRefusedUnread)
{
    ServerFixture f;
    FakeModelServer server(visionServer([](const ReceivedRequest&) { return std::nullopt; }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
    ASSERT_TRUE(f.probe(client).isAvailable());
    const QByteArray piece(64 * 1024, 'x');
    // The header alone announces one byte over the cap.
    server.floodOn("/api/chat",
                   {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(LocalModelServerClient::kMaxReplyBytes + 1)
                        + "\r\n\r\n",
                    piece});
    // The reply is refused as generic on its Content-Length, before any body is taken in.
    EXPECT_EQ(classify(f.respond(client, {PromptPart::makeText("Describe.")})).first, "generic");
    ASSERT_TRUE(processEventsUntil([&] { return server.openFloods() == 0; }));
    EXPECT_LT(server.floodedBytes(), LocalModelServerClient::kMaxReplyBytes) << "the body is never read";
}

TEST(LocalModelServerClient, AFifoInPlaceOfTheImageFailsTheRequest)
{
    ServerFixture f;
    QTemporaryDir folder;
    const QString fifo = folder.filePath("shot.png");
    // A FIFO opened for reading blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FakeModelServer server(visionServer([](const ReceivedRequest&) {
        return FakeModelServer::response(200, chatAnswer(R"({"description":"A","filename":"b"})"));
    }));
    LocalModelServerClient client(f.loop, f.loop, f.runner, server.port());
    ASSERT_TRUE(f.probe(client).isAvailable());
    EXPECT_EQ(classify(f.respond(client, {PromptPart::makeText("Describe."), PromptPart::makeImageFile(fifo)})).first,
              "generic");
    // Two requests are just tags and show from the probe; the chat POST never went out.
    EXPECT_EQ(server.requests().size(), 2) << "nothing was sent";
}
