#include "platform/UserDatabase.h"

#include "support/ServicesTemporaryHome.h"

#include <QDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace quillfern {
namespace {

// The home folder comes from the user database, whatever HOME says.
TEST(UserDatabase, HomeFolderIgnoresTheEnvironment)
{
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || !*entry->pw_dir)
        GTEST_SKIP() << "this user has no home folder in the user database";
    const QString expected = QString::fromLocal8Bit(entry->pw_dir);
    ServicesTemporaryHome home;
    ASSERT_EQ(QDir::homePath(), home.path());
    EXPECT_EQ(homeFolderOfCurrentUser(), expected);
    EXPECT_NE(homeFolderOfCurrentUser(), home.path());
}

} // namespace
} // namespace quillfern
