#include "app/AboutContent.h"

#include "platform/BundleInfo.h"
#include "platform/Localization.h"

namespace quillfern {

AboutContent AboutContent::fromMainBundle()
{
    return fromBundle(BundleInfo::main());
}

AboutContent AboutContent::fromBundle(const QVariantMap& info)
{
    return {versionLine(info), BundleInfo::string(info, BundleInfo::kCopyright)};
}

std::optional<QString> AboutContent::infoString(const QVariantMap& info, const char* key)
{
    const std::optional<QString> value = BundleInfo::string(info, key);
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString AboutContent::versionLine(const QVariantMap& info)
{
    const std::optional<QString> shortVersion = infoString(info, BundleInfo::kShortVersion);
    if (!shortVersion)
        return {};
    if (const std::optional<QString> build = infoString(info, BundleInfo::kVersion)) {
        //: About window, below the tagline. The first %@ is the version, such as “1.0”. The second %@ is the build number, such as “12”. People can select and copy this text.
        return localized(QT_TRANSLATE_NOOP("Quillfern", "Version %@ (Build %@)"), {*shortVersion, *build});
    }
    //: About window, below the tagline, when the app has no build number. %@ is the version, such as “1.0”.
    return localized(QT_TRANSLATE_NOOP("Quillfern", "Version %@"), {*shortVersion});
}

} // namespace quillfern
