#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillfern {

// How the screenshot was taken, from the file's screen-capture type attribute.
enum class CaptureKind { display, window, selection };

inline constexpr std::array kAllCaptureKinds = {CaptureKind::display, CaptureKind::window, CaptureKind::selection};

QString rawValue(CaptureKind kind);
std::optional<CaptureKind> captureKindFromRawValue(const QString& raw);
// "Entire screen", "Window", "Selected portion", localized.
QString label(CaptureKind kind);

} // namespace quillfern
