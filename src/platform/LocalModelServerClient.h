#pragma once

#include "platform/BackgroundRunner.h"
#include "platform/BoundedHttpClient.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/SystemLanguageModel.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

namespace quillfern {

// The port a local model server listens on unless told otherwise.
inline constexpr quint16 kDefaultModelServerPort = 11434;

// The on-device model, served by a local model server over HTTP on this machine's loopback
// address only. Screenshot content goes to 127.0.0.1 and nowhere else: no proxy, no redirects,
// no cookies or cache, and nothing of the content is logged. Whatever listens on the port is not
// trusted: every reply is held to a size and a time, and the exchange, the large request body
// and the reading of the reply all happen on a worker.
class LocalModelServerClient final : public QObject, public SystemLanguageModel {
    Q_OBJECT
public:
    // A probe answers within this time or counts as nothing answering.
    static constexpr Duration kProbeTimeout = std::chrono::seconds(3);
    // A description on a modest machine can take a while; a longer stall counts as a failure.
    static constexpr Duration kResponseTimeout = std::chrono::seconds(180);
    // How long a probe's answer is taken as current.
    static constexpr Duration kAvailabilityLifetime = std::chrono::seconds(5);
    // Larger replies are cut off and count as failures.
    static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

    // Main thread. `port` on 127.0.0.1; the host is fixed.
    LocalModelServerClient(MainLoop& mainLoop, const Clock& clock, BackgroundRunner& runner,
                           quint16 port = kDefaultModelServerPort, QObject* parent = nullptr);
    ~LocalModelServerClient() override;

    LanguageModelAvailability availability() override;
    void checkAvailability(std::function<void(LanguageModelAvailability)> done) override;
    void respond(const QString& instructions, const QList<PromptPart>& prompt, const QJsonObject& schema,
                 const GenerationOptions& options, std::stop_token stop,
                 std::function<void(LanguageModelOutcome)> done) override;

    // The model the last probe chose, empty when none.
    QString chosenModel() const;

private:
    struct Shared;

    void startProbe();
    void probeModels(QStringList names, int index);
    void finishProbe(LanguageModelAvailability availability, const QString& model);
    // One probe request (GET without a body, else POST); `read` makes its value from the result
    // on the worker, `done` takes it on the main thread.
    template <class Read, class Done>
    void probeRequest(const QString& path, const QByteArray& body, Read read, Done done);

    MainLoop& mainLoop_;
    const Clock& clock_;
    quint16 port_;
    BoundedHttpClient http_;
    std::shared_ptr<Shared> shared_;
    bool probing_ = false;
    std::vector<std::function<void(LanguageModelAvailability)>> probeWaiters_;
};

} // namespace quillfern
