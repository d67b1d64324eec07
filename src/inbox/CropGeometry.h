#pragma once

#include "imaging/WindowShadow.h"

#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

// The crop editor's arithmetic on its selection, apart from any widget. Rectangles are in image
// pixels, origin at the top-left corner, y downward. A selection is stored as the person left it
// (a typed negative width stays negative); every rule below reads it standardized, through
// QRectF::normalized(), and none of them fails on an odd one (not finite, huge, outside the image).
namespace quillfern::CropGeometry {

// How an image of `image` pixels sits in a canvas of `canvas` points: scaled to fit (up as well
// as down) and centred. Made afresh from the canvas's size at every use; never stored.
struct Mapping {
    double scale = 0;
    QPointF offset;

    static Mapping of(QSizeF canvas, QSize image);

    // The image position a canvas point stands for. Not finite for a zero scale.
    QPointF imagePoint(QPointF canvasPoint) const;
    // Where an image rectangle is drawn on the canvas; its size never negative.
    QRectF canvasRect(const QRectF& imageRect) const;
    // The drawn image.
    QRectF imageFrame(QSize image) const;
};

// The selection a drag from `start` to `current` (canvas points) draws: both ends mapped to the
// image, held inside it (not a number: 0), spanned in any direction and rounded outward to whole
// pixels.
QRectF dragSelection(const Mapping& mapping, QPointF start, QPointF current, QSize image);

enum class Arrow { left, right, up, down };

struct NudgeModifiers {
    bool shift = false;  // 10 pixels instead of 1
    bool option = false; // resize from the top-left corner instead of moving
};

// One keyboard step: a move that stops at the image's edges, or with `option` a resize that never
// goes below 1 pixel nor past the right or bottom edge. Not rounded.
QRectF nudgeSelection(const QRectF& selection, Arrow arrow, NudgeModifiers modifiers, QSize image);

// A selection grown by a window's shadow, and the margins it actually gained on each side.
struct ShadowApplied {
    QRectF selection;
    WindowShadowMargin applied;
};

// Grows `selection` by `margin`, keeps it inside the image and rounds it outward; the margins it
// gained carry the margin's source. None when the grown rectangle is not finite or misses the
// image: there is nothing to add then, and nothing to take off later.
std::optional<ShadowApplied> applyShadow(const QRectF& selection, const WindowShadowMargin& margin, QSize image);

// Takes `applied` off `selection`, never below 1 pixel wide or high, without clipping.
QRectF removeShadow(const QRectF& selection, const WindowShadowMargin& applied);

// A bound as a whole number: the fraction dropped, held in the signed 64-bit range, 0 for not a number.
std::int64_t wholeNumber(double value);

// The selection as a screen reader reads it: "X %lld, Y %lld, width %lld, height %lld".
QString accessibilityValue(const QRectF& selection);

// A side-panel entry read in `locale`: none unless it is a finite number.
std::optional<double> parseBound(const QString& text, const QLocale& locale);

// A bound as the side panel shows it in `locale`: whole, with the locale's grouping.
QString formatBound(double value, const QLocale& locale);

} // namespace quillfern::CropGeometry
