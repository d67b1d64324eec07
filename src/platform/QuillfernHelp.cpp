/*
 * Builds file URLs for the help pages and hands them to one replaceable opener. helpFolder picks
 * the folder, and pageURL or startPageURL turns it into a page URL. open, showHelp and openURL
 * pass that URL to the opener kept in urlOpener, and setUrlOpener replaces it for every later
 * call.
 */
#include "platform/QuillfernHelp.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace quillfern::QuillfernHelp {
namespace {

Q_LOGGING_CATEGORY(helpLog, "quillfern.help")

UrlOpener& urlOpener()
{
    // A function-local static, made on first use; it is the one slot that setUrlOpener overwrites
    // and openURL calls.
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

QString pagePath(const QString& folder, const QString& name)
{
    // Example: "/usr/share/quillfern/help" and "qf-troubleshooting" give
    // "/usr/share/quillfern/help/qf-troubleshooting.html".
    return folder + QLatin1Char('/') + name + QStringLiteral(".html");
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
    // Reached only for a value outside the listed enumerators.
    return {};
}

std::optional<Anchor> anchorFromRawValue(const QString& raw)
{
    // An exact, case-sensitive comparison with each anchor's raw value in turn.
    for (Anchor anchor : kAllAnchors) {
        if (rawValue(anchor) == raw)
            return anchor;
    }
    return std::nullopt;
}

std::optional<QString> helpBookName(const QVariantMap& info)
{
    return BundleInfo::string(info, BundleInfo::kHelpBookName);
}

QString helpFolder()
{
    // A name that would leave the folder it is looked up in counts as none.
    std::optional<QString> book = helpBookName();
    if (!book || book->isEmpty() || book->contains(QLatin1Char('/')) || *book == QLatin1String("..")
        || *book == QLatin1String("."))
        book = QStringLiteral("help");
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString besideProgram = programFolder + QLatin1Char('/') + *book;
    if (QFileInfo(besideProgram).isDir())
        return besideProgram;
    // Example: a program in /usr/bin with no help folder beside it gets /usr/share/quillfern/help
    // once cleanPath folds the "..".
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/quillfern/") + *book);
}

QUrl pageURL(Anchor anchor, const QString& folder)
{
    const QString page = pagePath(folder, rawValue(anchor));
    // A missing page falls back to the start page, which is not itself checked.
    if (!QFileInfo(page).isFile())
        return startPageURL(folder);
    return QUrl::fromLocalFile(page);
}

QUrl startPageURL(const QString& folder)
{
    return QUrl::fromLocalFile(pagePath(folder, QStringLiteral("index")));
}

void open(Anchor anchor)
{
    openURL(pageURL(anchor));
}

void showHelp()
{
    openURL(startPageURL());
}

void openURL(const QUrl& url)
{
    if (!urlOpener()(url))
        qCWarning(helpLog) << "The desktop did not open" << url.toString();
}

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

} // namespace quillfern::QuillfernHelp
