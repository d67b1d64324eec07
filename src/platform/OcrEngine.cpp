#include "platform/OcrEngine.h"

#include "platform/TesseractEngine.h"

#include <QtGlobal>

#include <cstdlib>

namespace quillfern {

OcrEnginePool::Lease::Lease(OcrEnginePool* pool, std::unique_ptr<OcrEngine> engine)
    : pool_(pool)
    , engine_(std::move(engine))
{
}

OcrEnginePool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_)
    , engine_(std::move(other.engine_))
{
    other.pool_ = nullptr;
}

OcrEnginePool::Lease& OcrEnginePool::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        giveBack();
        pool_ = other.pool_;
        engine_ = std::move(other.engine_);
        other.pool_ = nullptr;
    }
    return *this;
}

OcrEnginePool::Lease::~Lease() { giveBack(); }

void OcrEnginePool::Lease::giveBack()
{
    if (pool_ && engine_)
        pool_->giveBack(std::move(engine_));
    engine_.reset();
    pool_ = nullptr;
}

OcrEnginePool::OcrEnginePool(Factory factory)
    : factory_(std::move(factory))
{
}

OcrEnginePool::Lease OcrEnginePool::acquire()
{
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto engine = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(engine));
        }
    }
    // Started outside the lock: a start takes long and other callers may find idle engines meanwhile.
    auto engine = factory_ ? factory_() : nullptr;
    if (!engine) {
        std::lock_guard lock(mutex_);
        if (!warnedAboutStart_) {
            warnedAboutStart_ = true;
            qWarning("Text recognition is unavailable: the recognition engine could not start.");
        }
        return {};
    }
    return Lease(this, std::move(engine));
}

std::size_t OcrEnginePool::idleCount() const
{
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void OcrEnginePool::giveBack(std::unique_ptr<OcrEngine> engine)
{
    engine->clear();
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(engine));
}

void OcrEnginePool::releaseIdle()
{
    std::vector<std::unique_ptr<OcrEngine>> engines;
    {
        std::lock_guard lock(mutex_);
        engines.swap(idle_);
    }
}

OcrEnginePool& OcrEnginePool::shared()
{
    // Never destroyed: worker threads may still return engines while the program exits.
    static auto* pool = new OcrEnginePool([] {
        auto engine = TesseractEngine::start();
        // The engine library keeps shared language data of its own until exit; idle engines must
        // be ended before it goes, so the hook is registered after the first start.
        static std::once_flag hook;
        if (engine)
            std::call_once(hook, [] { std::atexit([] { OcrEnginePool::shared().releaseIdle(); }); });
        return std::unique_ptr<OcrEngine>(std::move(engine));
    });
    return *pool;
}

} // namespace quillfern
