#pragma once

#include <QRectF>
#include <QUuid>

#include <optional>

namespace quillfern {

// The popup's Extract Window state for one screenshot.
struct PromptWindowExtraction {
    // A window was found (`crop`, in the screenshot's pixels, origin at the top left), or the scan
    // for one is running.
    class Phase {
    public:
        static Phase extracted(const QRectF& crop) { return Phase(crop); }
        static Phase detecting() { return Phase(std::nullopt); }

        bool isDetecting() const { return !crop_; }
        // The window's rectangle once extracted; none while detecting.
        const std::optional<QRectF>& crop() const { return crop_; }

        // Rectangles compare exactly, by their four doubles: QRectF's == allows a small difference.
        friend bool operator==(const Phase& a, const Phase& b)
        {
            if (!a.crop_ || !b.crop_)
                return !a.crop_ && !b.crop_;
            return a.crop_->x() == b.crop_->x() && a.crop_->y() == b.crop_->y() && a.crop_->width() == b.crop_->width()
                && a.crop_->height() == b.crop_->height();
        }

    private:
        explicit Phase(std::optional<QRectF> crop)
            : crop_(crop)
        {
        }
        std::optional<QRectF> crop_;
    };

    QUuid itemID;
    Phase phase = Phase::detecting();

    friend bool operator==(const PromptWindowExtraction&, const PromptWindowExtraction&) = default;
};

} // namespace quillfern
