#pragma once

// Records of one realistic shape for the benchmarks of the record file and of saving.

#include "records/ScreenshotItem.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <vector>

namespace quillfern {

inline std::vector<ScreenshotItem> benchRecords(int count, const QString& recognizedText)
{
    std::vector<ScreenshotItem> items;
    items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots/Screenshot %1.png").arg(i));
        item.createdAt = Date{787399200.0 + i * 0.5};
        item.state = ScreenshotItem::State::temporary;
        item.expiresAt = Date{787399500.0 + i};
        item.suggestedName = QStringLiteral("Terminal build error %1").arg(i);
        item.recognizedText = recognizedText;
        item.imageDescription = QStringLiteral("A terminal window showing a failed build.");
        item.fileIdentity = FileIdentity{QStringLiteral("00fd0100a1b2c3d4"), 1000000u + static_cast<unsigned>(i),
                                         Date{787399199.25 + i}, 250000 + i};
        item.captureKind = CaptureKind::window;
        items.push_back(std::move(item));
    }
    return items;
}

// Records with 2 KB of recognized text each, the shape of the saving benchmarks.
inline std::vector<ScreenshotItem> benchRecordsWithText(int count)
{
    QString text;
    while (text.toUtf8().size() < 2048)
        text += QStringLiteral("error: undefined reference to `main' — ld returned 1 exit status\n");
    return benchRecords(count, text);
}

} // namespace quillfern
