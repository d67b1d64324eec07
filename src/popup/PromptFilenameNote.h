#pragma once

#include <QString>

#include <optional>

namespace quillfern {

// What the filename field says under a typed name that cannot be used: nothing when the name
// gives a usable file name; else that nothing was typed (only white space), or that the name
// cannot be used (only slashes, periods, control characters...). Either way the screenshot keeps
// the name it has.
std::optional<QString> validationNote(const QString& name);

} // namespace quillfern
