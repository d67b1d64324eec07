#pragma once

#include <QString>

#include <optional>

namespace quillfern::ModelAnswerText {

// A description longer than this many user-perceived characters is cut, ending in "…". The model
// is asked for one or two sentences; this only bounds an answer that ran on.
inline constexpr int kDescriptionCharacterLimit = 480;

// The description as it is stored and shown: control characters that space text (tab, newline...)
// become spaces and the others go; bidirectional controls (U+202A–U+202E, U+2066–U+2069, the marks)
// and other invisible format characters go, except the joiners U+200C and U+200D that scripts and
// emoji need; runs of white space become one space; cut to kDescriptionCharacterLimit. None when
// nothing is left.
std::optional<QString> storedDescription(const QString& text);

// The suggested name as it is stored and shown: the filename rules (control and format characters
// become spaces, 160 bytes at most), then a capital first letter. None when nothing is left.
std::optional<QString> storedSuggestedName(const QString& text);

} // namespace quillfern::ModelAnswerText
