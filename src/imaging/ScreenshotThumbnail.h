#pragma once

#include "imaging/ThumbnailLoader.h"
#include "records/FileIdentity.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <stop_token>

class QLabel;
class QProgressBar;

namespace quillfern {

class BackgroundRunner;

// Shows a screenshot wherever one appears: it measures itself, loads a thumbnail of just enough
// pixels off the main thread, optionally cuts out a window, and shows a placeholder while loading,
// when the file's contents are not on this computer, or when it cannot be read.
class ScreenshotThumbnail : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QUrl url;
        double maxPointSize = 0;    // the largest side, in points, the view will ever show
        QString accessibilityLabel; // spoken for the image
        std::optional<FileIdentity> identity;
        bool hasImageData = true;
        double cornerRadius = 0;
        Qt::Alignment alignment = Qt::AlignCenter;
        std::optional<QRectF> crop; // in the upright image's pixels

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // The identity of one load; a change of any part starts a new load.
    struct LoadKey {
        QUrl url;
        int pixels = 0;
        std::optional<FileIdentity> identity;
        bool hasImageData = true;
        std::optional<QRectF> crop;

        friend bool operator==(const LoadKey&, const LoadKey&) = default;
    };

    // Loads go through `runner`; `isDataless` tells files whose contents are elsewhere.
    explicit ScreenshotThumbnail(BackgroundRunner& runner, ThumbnailLoader::DatalessProbe isDataless = {},
                                 QWidget* parent = nullptr);
    ~ScreenshotThumbnail() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }

    // What is shown: the last load's outcome (none before the first load ends) and its image.
    std::optional<ThumbnailLoader::Outcome::Kind> outcome() const { return outcome_; }
    QImage image() const { return image_; }
    // The key of the load in flight or last started (none before the view has a size).
    std::optional<LoadKey> currentKey() const { return currentKey_; }

    // The pixels to ask for: the larger side (at most maxPointSize) times the scale, in steps of
    // 128, never more than maxPointSize times the scale; 0 when there is nothing to show.
    static int requestedPixelSize(QSizeF viewSize, double maxPointSize, double displayScale);
    // How large a thumbnail of the whole image a crop needs to reach `requested` pixels.
    static int cropRequestPixels(QSize uprightSize, int requested, const QRectF& crop);
    // The work of one load, off the main thread.
    static ThumbnailLoader::Outcome loadOutcome(const LoadKey& key, const ThumbnailLoader::DatalessProbe& isDataless,
                                                std::stop_token stop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restartLoadIfNeeded();
    void finishLoad(quint64 generation, ThumbnailLoader::Outcome outcome);
    void updatePlaceholders();

    BackgroundRunner& runner_;
    ThumbnailLoader::DatalessProbe isDataless_;
    Inputs inputs_;
    QImage image_;
    std::optional<ThumbnailLoader::Outcome::Kind> outcome_;
    std::optional<LoadKey> currentKey_;
    std::stop_source stopSource_;
    quint64 generation_ = 0;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderIcon_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace quillfern
