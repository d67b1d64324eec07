#include "platform/ImageFileChecks.h"

#include <QFile>
#include <QImageReader>

namespace quillfern {

void applyImageAllocationLimit()
{
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
}

bool hasCompleteImageEnding(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    const qint64 size = file.size();
    if (head == pngSignature) {
        // The last chunk: length 0, type IEND, CRC AE 42 60 82.
        static const QByteArray iend("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
        if (size < 8 + 12 || !file.seek(size - 12))
            return false;
        return file.read(12) == iend;
    }
    if (head.startsWith("\xff\xd8")) {
        if (size < 4 || !file.seek(size - 2))
            return false;
        return file.read(2) == QByteArray("\xff\xd9", 2);
    }
    return true;
}

} // namespace quillfern
