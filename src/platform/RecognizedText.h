#pragma once

#include <QString>

#include <optional>

namespace quillfern {

// What one text recognition of an image gave: its text, if any, and whether the image was read
// whole and recognized to the end. No text from a complete recognition means the image holds no
// text; from an incomplete one (the file could not be read, the engine failed or was stopped) it
// means nothing.
struct RecognizedText {
    std::optional<QString> text;
    bool isComplete = false;

    friend bool operator==(const RecognizedText&, const RecognizedText&) = default;
};

} // namespace quillfern
