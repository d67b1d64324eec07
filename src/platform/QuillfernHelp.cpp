#include "platform/QuillfernHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace quillfern::QuillfernHelp {
namespace {

UrlOpener& urlOpener()
{
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

QString rawValue(Anchor anchor)
{
    switch (anchor) {
    case Anchor::folderMismatch:
        return QStringLiteral("qf-folder-mismatch");
    case Anchor::troubleshooting:
        return QStringLiteral("qf-troubleshooting");
    }
    return {};
}

std::optional<Anchor> anchorFromRawValue(const QString& raw)
{
    for (Anchor anchor : kAllAnchors) {
        if (rawValue(anchor) == raw)
            return anchor;
    }
    return std::nullopt;
}

QString helpFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString besideProgram = programFolder + QStringLiteral("/help");
    if (QFileInfo(besideProgram).isDir())
        return besideProgram;
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/quillfern/help"));
}

QUrl pageURL(Anchor anchor)
{
    return QUrl::fromLocalFile(helpFolder() + QLatin1Char('/') + rawValue(anchor) + QStringLiteral(".html"));
}

void open(Anchor anchor)
{
    urlOpener()(pageURL(anchor));
}

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

} // namespace quillfern::QuillfernHelp
