// Interim: the attribute reader with its property-list decoding is being built alongside; until it
// arrives, a non-empty capture attribute counts as the mark. Removed when the real one lands.
#include "records/ScreenCaptureAttributes.h"

#include <QFile>

#include <sys/xattr.h>

namespace quillfern {

bool isScreenCaptureFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    const ssize_t size = ::getxattr(path.constData(), "user.com.apple.metadata:kMDItemIsScreenCapture", nullptr, 0);
    return size > 0;
}

} // namespace quillfern
