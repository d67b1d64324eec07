// The record path keys on the window's thread: formed from the folders workers resolved, never by
// a look at the disk, so a record in a folder on a server that stopped answering costs the window
// nothing. A folder met before its resolution is keyed by a guess meanwhile.

#include "model/AppModel.h"

#include "platform/MainThread.h"

namespace quillfern {

QString AppModel::recordPathKey(const QUrl& url) const
{
    const qsizetype known = unresolvedFolders_.size();
    QString key = knownRecordPathKey(url, watchFolderPaths_, resolvedFolders_, &unresolvedFolders_);
    // Asked on the next turn, all together: a caller may be building the index this answer drops.
    if (unresolvedFolders_.size() != known && !folderResolutionPosted_) {
        folderResolutionPosted_ = true;
        const QPointer<AppModel> self(const_cast<AppModel*>(this));
        runtime_.loop->post([self] { callIfAlive(self, &AppModel::resolveUnresolvedFolders); });
    }
    return key;
}

void AppModel::resolveUnresolvedFolders()
{
    assertMainThread();
    folderResolutionPosted_ = false;
    if (unresolvedFolders_.isEmpty())
        return;
    // One look at a time: folders met while one hangs are asked for by the next, which replaces
    // any that has not started.
    const QPointer<AppModel> self(this);
    folderKeyLook_->ask([folders = unresolvedFolders_] { return resolveFolders(folders); },
                        [self](ResolvedFolders folders) { callIfAlive(self, &AppModel::learnResolvedFolders, folders); });
}

void AppModel::learnResolvedFolders(const ResolvedFolders& folders)
{
    assertMainThread();
    bool keysChange = false;
    for (auto folder = folders.cbegin(); folder != folders.cend(); ++folder) {
        unresolvedFolders_.remove(folder.key());
        const auto known = resolvedFolders_.constFind(folder.key());
        const QString before =
            known != resolvedFolders_.constEnd() ? *known : guessedFolderPath(folder.key(), watchFolderPaths_);
        keysChange = keysChange || before != folder.value();
        resolvedFolders_.insert(folder.key(), folder.value());
    }
    // Keys formed from a guess, or from a link that has changed since, are formed again.
    if (keysChange)
        recordIndexCache_.reset();
}

} // namespace quillfern
