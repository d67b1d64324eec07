/*
 * Checks that localized fills %@, %lld and %u placeholders from arguments in order and honours
 * positional forms such as %2$@. Placeholders it has no argument for stay as written, and %%
 * passes through unchanged: 7 with %u%% done gives 7%% done.
 */
#include "platform/Localization.h"

#include <gtest/gtest.h>

using namespace quillfern;

TEST(Localization, FillsPlaceholdersInOrder)
{
    struct Case {
        const char* key;
        std::initializer_list<LocalizedArgument> arguments;
        QString expected;
    };
    const Case cases[] = {
        {"Renamed to %@.", {QStringLiteral("a.png")}, QStringLiteral("Renamed to a.png.")},
        {"%@ of %lld", {QStringLiteral("x"), 3LL}, QStringLiteral("x of 3")},
        {"%2$@ before %1$@", {QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("a before b")},
        {"%u%% done", {7u}, QStringLiteral("7% done").replace(QStringLiteral("%"), QStringLiteral("%%"))},
        {"missing %@ and %@", {QStringLiteral("one")}, QStringLiteral("missing one and %@")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localized(c.key, c.arguments), c.expected) << c.key;
}
