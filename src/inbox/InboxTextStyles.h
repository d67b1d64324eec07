#pragma once

#include <QFont>

namespace quillfern {

// The text styles of the Inbox window, each a size relative to the desktop's body font so that
// they follow the person's font settings.
namespace InboxTextStyles {

enum class Style { largeTitle, title2, body, callout, subheadline, caption };

// `base` at the style's size; `semibold` also sets the weight.
QFont font(Style style, const QFont& base, bool semibold = false);

} // namespace InboxTextStyles

} // namespace quillfern
