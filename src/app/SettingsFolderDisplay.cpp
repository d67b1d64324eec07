/*
 * Keeps a Settings label's folder name and icon in step with its folder. setFolder stores the
 * folder and bumps a generation counter. noteShown starts lookups the first time the label is on
 * screen. requestLookup posts the name lookup to a later loop turn and, when icons are wanted,
 * asks a background runner whether the path is a directory. Each callback compares the generation
 * it captured with the current one and drops itself when the folder changed in between. The static
 * helpers turn a URL into a cleaned path, a name, an icon or text that can be shown as it is.
 */
#include "app/SettingsFolderDisplay.h"

#include "platform/BackgroundRunner.h"
#include "platform/LiveBackgroundRunner.h"
#include "platform/MainLoop.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPointer>
#include <QTextDocument>

namespace quillfern {

namespace {

constexpr int kIconSize = 16;

bool hidesDirection(char16_t c)
{
    // The Unicode bidirectional marks, embeddings, overrides and isolates; any of them can reverse
    // or disguise the order in which a name is displayed.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString cleanPath(const QUrl& folder)
{
    // A URL that is not a local file falls back to its path part. cleanPath drops a trailing slash
    // and resolves "." and ".." parts, so "/a/b/" gives "/a/b".
    return QDir::cleanPath(folder.isLocalFile() ? folder.toLocalFile() : folder.path());
}

} // namespace

SettingsFolderDisplay::SettingsFolderDisplay(MainLoop& loop, Parts parts, QObject* parent, BackgroundRunner* runner)
    : QObject(parent)
    , loop_(loop)
    , runner_(runner)
    , parts_(parts)
{
}

void SettingsFolderDisplay::setFolder(const std::optional<QUrl>& folder)
{
    assertMainThread();
    if (folder == folder_)
        return;
    folder_ = folder;
    // The generation is bumped even while the label is not shown, so a lookup already posted for
    // the old folder drops itself.
    ++generation_;
    if (shown_)
        requestLookup();
    emit changed();
}

void SettingsFolderDisplay::noteShown()
{
    assertMainThread();
    if (shown_)
        return;
    shown_ = true;
    requestLookup();
}

QString SettingsFolderDisplay::shownName() const
{
    if (!folder_)
        return {};
    return name_ ? *name_ : lastPathComponent(*folder_);
}

void SettingsFolderDisplay::requestLookup()
{
    if (!folder_)
        return;
    const std::uint64_t generation = generation_;
    QPointer<SettingsFolderDisplay> self(this);
    loop_.post([self, generation] {
        // Gone, or given another folder since: this lookup is of no use.
        if (!self || self->generation_ != generation || !self->folder_)
            return;
        // The name is stored and announced before the icon lookup starts, so a slow disk delays
        // only the icon.
        self->name_ = displayName(*self->folder_);
        emit self->changed();
        if (self->parts_ != Parts::nameAndIcon)
            return;
        BackgroundRunner& runner = self->runner_ ? *self->runner_ : LiveBackgroundRunner::shared();
        const QString path = cleanPath(*self->folder_);
        // In the line of the folder's volume: a share whose server stopped answering holds that
        // line, never a worker the rest of the program needs.
        runner.forVolumeOf(path).run([path](std::stop_token) { return QFileInfo(path).isDir(); }, self.data(),
                   [self, generation](bool isFolder) {
                       // This is checked again because the folder can change, or the display be
                       // deleted, while the worker is still asking the disk.
                       if (!self || self->generation_ != generation)
                           return;
                       self->icon_ = iconOfKind(isFolder);
                       emit self->changed();
                   });
    });
}

QIcon SettingsFolderDisplay::iconOfKind(bool isFolder)
{
    const QIcon icon =
        QFileIconProvider().icon(isFolder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    const QPixmap small = icon.pixmap(kIconSize, kIconSize);
    // A null pixmap at 16 by 16 gives a null QIcon, which callers read as no icon.
    return small.isNull() ? QIcon() : QIcon(small);
}

QString SettingsFolderDisplay::displayName(const QUrl& folder)
{
    const QString path = cleanPath(folder);
    const QString name = QFileInfo(path).fileName();
    // The root "/" has an empty file name, so the whole cleaned path "/" is returned.
    return name.isEmpty() ? path : name;
}

QIcon SettingsFolderDisplay::fileManagerIcon(const QUrl& folder)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(cleanPath(folder)));
    const QPixmap small = icon.pixmap(kIconSize, kIconSize);
    return small.isNull() ? QIcon() : QIcon(small);
}

QString SettingsFolderDisplay::lastPathComponent(const QUrl& folder)
{
    const QString path = cleanPath(folder);
    // The root's last section after '/' would be empty, so it is returned whole.
    if (path == QLatin1String("/"))
        return path;
    // This takes the text after the last slash: "/Users/me/Shots" gives "Shots".
    return path.section(u'/', -1);
}

QString SettingsFolderDisplay::fullPath(const QUrl& folder)
{
    return cleanPath(folder);
}

QString SettingsFolderDisplay::shownLiterally(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (hidesDirection(c.unicode()))
            shown += QStringLiteral("[U+%1]").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            shown += c;
    }
    return shown;
}

QString SettingsFolderDisplay::plainToolTip(const QString& text)
{
    // A tooltip is read as markup whenever it looks like markup.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

} // namespace quillfern
