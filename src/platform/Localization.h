#pragma once

#include <QString>

#include <initializer_list>
#include <variant>

namespace quillfern {

// Every user-facing text is looked up in one translation context under its English text.
inline constexpr const char* kTranslationContext = "Quillfern";

// One value for a placeholder of a localized text: "%@" takes a string, "%lld" a signed
// number and "%u" an unsigned one.
using LocalizedArgument = std::variant<QString, long long, unsigned>;

// Looks up `key` and fills its placeholders ("%@", "%lld", "%u", also in their positional
// "%1$@" form) with `arguments` in order. The first signed number also picks the plural form.
// Call it with a literal and a `//:` translator comment on the line before, so lupdate finds both:
//   //: Label of the Keep button.
//   localized(QT_TRANSLATE_NOOP("Quillfern", "Keep"))
QString localized(const char* key, std::initializer_list<LocalizedArgument> arguments = {});

// Installs the English fallback translator (and the system language's, when one is bundled).
// Safe to call more than once; needs the application object.
void installTranslations();

} // namespace quillfern
