/*
 * Looks up the current user's home folder in the user database with getpwuid_r, growing the buffer
 * until the entry fits.
 */
#include "platform/UserDatabase.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quillfern {

std::optional<QString> homeFolderOfCurrentUser()
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 4096;
    // Starts from the system's suggested size, else 4096, and doubles after each ERANGE for up to
    // 8 tries, so from 4096 the last try uses 524288 bytes.
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* found = nullptr;
        const int status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (status == ERANGE)
            continue;
        if (status != 0 || !found || !found->pw_dir || found->pw_dir[0] == '\0')
            return std::nullopt;
        return QFile::decodeName(found->pw_dir);
    }
    return std::nullopt;
}

} // namespace quillfern
