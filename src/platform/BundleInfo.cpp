/*
 * Gives the program's bundle values as a map built once, reads string entries from such a map, and
 * turns the icon entry into an icon from the resource folder, going through string so a missing or
 * non-text entry gives no icon.
 */
#include "platform/BundleInfo.h"

#include "platform/BundleValues.h"

#include <QFile>

namespace quillfern::BundleInfo {

const QVariantMap& main()
{
    // Built on the first call only and kept for the rest of the process.
    static const QVariantMap info{
        {QString::fromLatin1(kIconFile), QString::fromUtf8(bundle::kIconFile)},
        {QString::fromLatin1(kHelpBookName), QString::fromUtf8(bundle::kHelpBookName)},
        {QString::fromLatin1(kShortVersion), QString::fromUtf8(bundle::kShortVersion)},
        {QString::fromLatin1(kVersion), QString::fromUtf8(bundle::kBuildNumber)},
        {QString::fromLatin1(kCopyright), QString::fromUtf8(bundle::kCopyright)},
    };
    return info;
}

std::optional<QString> string(const QVariantMap& info, const char* key)
{
    const auto found = info.constFind(QString::fromLatin1(key));
    // A value of another type, such as a number, counts as absent rather than being converted.
    if (found == info.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

std::optional<QIcon> applicationIcon(const QVariantMap& info)
{
    const std::optional<QString> name = string(info, kIconFile);
    // A name is a plain file name: nothing that could step out of the icon folder.
    if (!name || name->trimmed().isEmpty() || name->contains(QLatin1Char('/')))
        return std::nullopt;
    // The name " quill " becomes ":/application/quill.svg".
    const QString path = QStringLiteral(":/application/") + name->trimmed() + QStringLiteral(".svg");
    if (!QFile::exists(path))
        return std::nullopt;
    QIcon icon(path);
    if (icon.isNull())
        return std::nullopt;
    return icon;
}

} // namespace quillfern::BundleInfo
