#pragma once

#include <QByteArray>

#include <optional>

namespace quillfern {

// The quality (1...100, on the common 50-is-standard scale) a JPEG's first quantization table was
// made with, estimated by comparing it with the standard luminance table scaled for each quality.
// None when the bytes hold no 8-bit table before the image data. Reads the header only.
std::optional<int> jpegQuality(const QByteArray& header);

} // namespace quillfern
