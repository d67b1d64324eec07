#pragma once

#include <QFont>

namespace quillfern {

// The popup's text styles, derived from the widget's own font so they follow the desktop's font
// and its size: a headline for the title, a smaller callout for notes and the analysis status, and
// the smallest caption over the filename field.
namespace PromptFonts {

QFont headline(const QFont& base);
QFont subheadline(const QFont& base);
QFont callout(const QFont& base);
QFont caption(const QFont& base);
// The callout at medium weight: the text of a notice capsule.
QFont notice(const QFont& base);

} // namespace PromptFonts

} // namespace quillfern
