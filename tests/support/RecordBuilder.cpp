/*
 * Builds test records. Each RecordBuilder takes the next number from one counter shared by all
 * builders and threads, and uses it for both its id and its file name, so no two builders in a
 * process share either. withEveryField() fills the optional fields with edge values.
 * numberedRecords() makes plain records without the builder, with random ids.
 */
#include "support/RecordBuilder.h"

#include <atomic>
#include <limits>

namespace quillfern::testing {

QUuid RecordBuilder::uuid(unsigned number)
{
    // The number goes into the last four bytes, highest first: 0x00000102 ends in 00 00 01 02. The
    // same number always gives the same id.
    return QUuid(0x5C0EE200u, 0x0000, 0x4000, 0x80, 0x00, 0x00, 0x00,
                 static_cast<uchar>(number >> 24), static_cast<uchar>(number >> 16), static_cast<uchar>(number >> 8),
                 static_cast<uchar>(number));
}

RecordBuilder::RecordBuilder()
{
    // Starts at 1, so a builder never takes number 0.
    static std::atomic<unsigned> next{1};
    const unsigned number = next++;
    m_item.id = uuid(number);
    // A file of its own: a record file that names one path twice loads as one record.
    m_item.url = QUrl::fromLocalFile(QStringLiteral("/tmp/quillfern-test/Screenshot 2026-12-14 at 10.00.00 %1.png").arg(number));
    m_item.createdAt = Date{787399200.0};
    m_item.state = ScreenshotItem::State::pending;
}

RecordBuilder& RecordBuilder::withEveryField()
{
    m_item.state = ScreenshotItem::State::temporary;
    m_item.expiresAt = Date{787399500.125};
    m_item.suggestedName = QStringLiteral("Build error / linker");
    m_item.recognizedText = QStringLiteral("error: undefined reference\nline 2");
    m_item.imageDescription = QStringLiteral("A terminal window showing a failed build.");
    m_item.analysisFailure = AnalysisFailureCode::busy;
    m_item.analysisRetryable = true;
    // The largest number: the last four bytes are all 0xFF.
    m_item.sourceItemID = uuid(0xFFFFFFFFu);
    // The length keeps the leading zero byte: 3 bytes plus the 8 of "bookmark" make 11. Without it
    // the text would end at that zero byte.
    m_item.fileBookmark = QByteArray("\x00\x01\xFE" "bookmark", 11);
    m_item.fileIdentity = FileIdentity{QStringLiteral("00fd0100a1b2c3d4"), std::numeric_limits<std::uint64_t>::max(),
                                       Date{787399199.999999}, 123456};
    m_item.arrivedFromElsewhere = false;
    m_item.captureKind = CaptureKind::window;
    return *this;
}

std::vector<ScreenshotItem> numberedRecords(int count, const std::function<void(ScreenshotItem&, int i)>& also)
{
    std::vector<ScreenshotItem> items;
    // A count of zero or less gives an empty list.
    for (int i = 0; i < count; ++i) {
        ScreenshotItem item;
        item.id = QUuid::createUuid();
        item.url = QUrl::fromLocalFile(QStringLiteral("/shots/%1.png").arg(i));
        // Record 2 is made at 1002 s.
        item.createdAt = Date::fromUnixSeconds(1000.0 + i);
        // Runs after the defaults, so it may override them.
        if (also)
            also(item, i);
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace quillfern::testing
