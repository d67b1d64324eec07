#pragma once

#include <QString>

#include <optional>

namespace quillfern {

// The person's home folder from the user database entry of the current user id. $HOME is never
// consulted: it may point anywhere. None when there is no entry or it has no home field.
std::optional<QString> homeFolderOfCurrentUser();

} // namespace quillfern
