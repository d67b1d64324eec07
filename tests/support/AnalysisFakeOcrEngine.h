#pragma once

#include "platform/OcrEngine.h"

#include <functional>
#include <memory>

namespace quillfern::testing {

// Counts its jobs and answers with scripted lines; `duringRun` runs inside the job, where a test
// can stop the caller's token to see the engine's flag go up.
struct FakeOcrScript {
    std::optional<QStringList> lines = QStringList{};
    std::function<void()> duringRun;
    int runs = 0;
    int clears = 0;
    int starts = 0;
    bool flagSeenDuringRun = false;
    QImage lastImage;
};

class FakeOcrEngine final : public OcrEngine {
public:
    explicit FakeOcrEngine(std::shared_ptr<FakeOcrScript> script)
        : script_(std::move(script))
    {
    }

    std::optional<QStringList> recognizeLines(const QImage& gray, const std::atomic<bool>& cancelled) override
    {
        ++script_->runs;
        script_->lastImage = gray;
        if (script_->duringRun)
            script_->duringRun();
        script_->flagSeenDuringRun = cancelled.load();
        return script_->lines;
    }

    void clear() override { ++script_->clears; }

private:
    std::shared_ptr<FakeOcrScript> script_;
};

// A pool whose engines share one script; `startable` false makes every start fail.
inline OcrEnginePool::Factory fakeOcrFactory(std::shared_ptr<FakeOcrScript> script, bool startable = true)
{
    return [script, startable]() -> std::unique_ptr<OcrEngine> {
        ++script->starts;
        if (!startable)
            return nullptr;
        return std::make_unique<FakeOcrEngine>(script);
    };
}

} // namespace quillfern::testing
