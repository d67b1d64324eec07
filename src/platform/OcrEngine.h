#pragma once

#include <QImage>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfern {

// A started text-recognition engine. One job at a time; the pool hands it to one caller.
class OcrEngine {
public:
    virtual ~OcrEngine() = default;

    // Reads the text lines of an 8-bit gray image (Format_Grayscale8), in the engine's layout
    // order, each as the engine gives it. Polls `cancelled` while it runs. None when recognition
    // fails or was cancelled. Runs on the calling thread.
    virtual std::optional<QStringList> recognizeLines(const QImage& gray, const std::atomic<bool>& cancelled) = 0;

    // Forgets the previous image and results so the next job starts clean.
    virtual void clear() = 0;
};

// Starting an engine costs about as much as a small recognition, so started engines are kept and
// reused: each lease holds one engine for one job and returns it, cleared, when it ends.
class OcrEnginePool {
public:
    // Starts a new engine, or gives none when it cannot start (missing language data...).
    using Factory = std::function<std::unique_ptr<OcrEngine>()>;

    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        explicit operator bool() const { return engine_ != nullptr; }
        OcrEngine* operator->() const { return engine_.get(); }
        OcrEngine& operator*() const { return *engine_; }

    private:
        friend class OcrEnginePool;
        Lease(OcrEnginePool* pool, std::unique_ptr<OcrEngine> engine);
        void giveBack();

        OcrEnginePool* pool_ = nullptr;
        std::unique_ptr<OcrEngine> engine_;
    };

    explicit OcrEnginePool(Factory factory);
    OcrEnginePool(const OcrEnginePool&) = delete;
    OcrEnginePool& operator=(const OcrEnginePool&) = delete;

    // Any thread: an idle engine, else a newly started one; an empty lease when none starts.
    // The first engine that fails to start logs one warning for the life of the pool.
    Lease acquire();

    // Engines waiting for a job.
    std::size_t idleCount() const;

    // Ends the engines waiting for a job; leased ones come back later as usual.
    void releaseIdle();

    // The process-wide pool of live engines (English, the installed language data).
    static OcrEnginePool& shared();

private:
    void giveBack(std::unique_ptr<OcrEngine> engine);

    Factory factory_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<OcrEngine>> idle_;
    bool warnedAboutStart_ = false;
};

} // namespace quillfern
