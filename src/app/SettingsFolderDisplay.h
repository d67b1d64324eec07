#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace quillfern {

class BackgroundRunner;
class MainLoop;

// What a Settings label shows of a folder: its name and its icon as the file manager gives them.
// They are looked up on the loop turn after the label is first shown, never while it is built, and
// again whenever it is given another folder; a lookup made for an earlier folder is dropped. Until
// the first lookup has come back the label shows the folder's last path component and the "folder"
// symbol, and a loaded name and icon stay until the next lookup replaces them. What the icon needs
// of the disk is asked on a worker: a folder on a server that stopped answering keeps its
// placeholder, never the window. Main thread.
class SettingsFolderDisplay final : public QObject {
    Q_OBJECT
public:
    enum class Parts { nameAndIcon, nameOnly };

    // `runner` does the looks; the process's worker pool when none.
    SettingsFolderDisplay(MainLoop& loop, Parts parts, QObject* parent = nullptr, BackgroundRunner* runner = nullptr);

    // None: no folder, and nothing to load.
    void setFolder(const std::optional<QUrl>& folder);
    const std::optional<QUrl>& folder() const { return folder_; }
    // The label came on screen; the first time, the first lookup is asked for.
    void noteShown();

    const std::optional<QString>& name() const { return name_; }
    // Null until a lookup brought an icon.
    const QIcon& icon() const { return icon_; }
    // The loaded name, else the folder's last path component; empty without a folder.
    QString shownName() const;

    // The file manager's name of a folder: its file name, "/" for the root.
    static QString displayName(const QUrl& folder);
    // Its icon at 16 by 16; null when none comes back. It looks at the disk: a worker's call.
    static QIcon fileManagerIcon(const QUrl& folder);
    // The icon of a folder (or, `isFolder` false, of a file) the disk was asked about elsewhere.
    static QIcon iconOfKind(bool isFolder);
    static QString lastPathComponent(const QUrl& folder);
    static QString fullPath(const QUrl& folder);
    // A folder name or path as it can be shown in a sentence: characters that reorder text or hide
    // its direction are shown as their code point ("[U+202E]"), so a name cannot disguise itself
    // or turn the words around it.
    static QString shownLiterally(const QString& text);
    // A tooltip that shows `text` as it is, also when it looks like markup.
    static QString plainToolTip(const QString& text);

signals:
    // The name or icon changed.
    void changed();

private:
    void requestLookup();

    MainLoop& loop_;
    BackgroundRunner* runner_;
    Parts parts_;
    std::optional<QUrl> folder_;
    std::optional<QString> name_;
    QIcon icon_;
    bool shown_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace quillfern
