#include "popup/ShareFailure.h"

#include "platform/Localization.h"

namespace quillfern {

ScopedError shareFailure(const QList<QUrl>& files)
{
    //: Title of the error shown when Share… could neither open the screenshot nor show the screenshots in the file manager.
    const QString title = localized(QT_TRANSLATE_NOOP("Quillfern", "Couldn’t Share Screenshot"));
    const QString message = files.size() == 1
        //: Message when no app could open the screenshot for Share…. %@ is the file name with its extension.
        ? localized(QT_TRANSLATE_NOOP("Quillfern", "No app opened “%@”. Check that an app for images is installed, or use Show in File Manager, then try again."),
                    {files.first().fileName()})
        //: Message when the file manager couldn't show the screenshots chosen for Share…. %lld is how many.
        : localized(QT_TRANSLATE_NOOP("Quillfern", "The file manager couldn’t show the %lld screenshots. Check that a file manager is installed, then try again."),
                    {static_cast<long long>(files.size())});
    return ScopedError::make(title, message);
}

} // namespace quillfern
