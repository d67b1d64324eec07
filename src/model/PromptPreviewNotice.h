#pragma once

#include <QString>

#include <array>

namespace quillfern {

// The brief notices the popup shows over its preview for 2 s, and speaks.
enum class PromptPreviewNotice { textCopied, noText, noWindow, alreadyWindow };

inline constexpr std::array kAllPromptPreviewNotices = {PromptPreviewNotice::textCopied, PromptPreviewNotice::noText,
                                                        PromptPreviewNotice::noWindow, PromptPreviewNotice::alreadyWindow};

// The notice's localized text, in sentence case without a final period.
QString text(PromptPreviewNotice notice);

} // namespace quillfern
