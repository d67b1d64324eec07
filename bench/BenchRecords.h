#pragma once

// Records of realistic shapes for the benchmarks: of the record file and saving, and of the Inbox.

#include "records/ScreenshotItem.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <iterator>
#include <random>
#include <vector>

namespace quillfern {

// Text of a given length from a small vocabulary of what screenshots show, the same for the same
// generator state: searches over it find some records and not others.
inline QString benchWords(std::mt19937& random, int length)
{
    static const char* vocabulary[] = {"build",  "error",   "window", "terminal", "chart", "sales",   "report", "linker",
                                       "undefined", "reference", "meeting", "notes",  "slide", "invoice", "total",  "menu",
                                       "settings", "dialog",  "button", "toolbar", "quarter", "revenue", "figure", "table"};
    QString text;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(vocabulary)) - 1);
    while (text.size() < length)
        text += QLatin1String(vocabulary[pick(random)]) + QLatin1Char(' ');
    text.truncate(length);
    return text;
}

// Records as an Inbox holds them after a while: every third kept, the rest waiting, each with a
// suggested name, a 200-character description and 2 KB of recognized text from the words above.
inline std::vector<ScreenshotItem> benchInboxRecords(int count)
{
    std::mt19937 random(11);
    std::vector<ScreenshotItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Screenshots/Screenshot %1.png").arg(i));
        item.createdAt = Date{787399200.0 + i};
        item.state = i % 3 == 0 ? ScreenshotItem::State::permanent : ScreenshotItem::State::pending;
        item.imageDescription = benchWords(random, 200);
        item.suggestedName = QStringLiteral("Quarterly revenue table %1").arg(i);
        item.recognizedText = benchWords(random, 2048);
        item.captureKind = CaptureKind::window;
        items.push_back(std::move(item));
    }
    return items;
}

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
