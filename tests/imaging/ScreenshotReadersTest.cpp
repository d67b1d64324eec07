// Every reader of screenshot files against what may lie under a screenshot's name: a complete
// image with bytes after its end, a file cut short, and things that are not files at all.

#include "imaging/ImageOperations.h"
#include "imaging/PngThumbnailDecoder.h"
#include "imaging/PromptPreviewTransfer.h"
#include "imaging/ScreenshotThumbnail.h"
#include "imaging/ThumbnailLoader.h"
#include "platform/RegularFile.h"
#include "support/BlockingGuard.h"
#include "support/ImageEndingFixtures.h"
#include "support/ImagingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;
namespace ops = ImageOperations;
using Kind = ThumbnailLoader::Outcome::Kind;

class ScreenshotReaders : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailLoader::clearCache(); }
    QTemporaryDir folder;
    QUrl write(const char* name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(writeFile(folder.filePath(QString::fromLatin1(name)), bytes));
        return QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(name)));
    }
};

TEST_F(ScreenshotReaders, ACompleteImageLoadsWhateverFollowsItsEndMarker)
{
    const QSize size(kImageEndingWidth, kImageEndingHeight);
    for (const ImageEndingCase& c : imageEndingCases()) {
        SCOPED_TRACE(c.name);
        const QUrl url = write(c.fileName, c.bytes);
        try {
            const QImage image = ops::loadImage(url);
            EXPECT_TRUE(c.complete) << "loaded";
            EXPECT_EQ(image.size(), size);
        } catch (OperationError error) {
            EXPECT_FALSE(c.complete) << "unreadable";
            EXPECT_EQ(error, OperationError::unreadable);
        }
        const ThumbnailLoader::Outcome thumbnail = ThumbnailLoader::load(url, 32);
        EXPECT_EQ(thumbnail.kind, c.complete ? Kind::image : Kind::unreadable);
    }
}

TEST_F(ScreenshotReaders, AFifoUnderTheNameIsUnreadableAtOnce)
{
    const QString pipe = folder.filePath(QStringLiteral("Screenshot.png"));
    ASSERT_TRUE(makeFifo(pipe));
    const QUrl url = QUrl::fromLocalFile(pipe);
    BlockingGuard guard;
    // More loads than there are decode slots: none of them may keep one.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ThumbnailLoader::load(url, 64 + i).kind, Kind::unreadable);
    EXPECT_FALSE(ThumbnailLoader::pixelSize(url));
    ScreenshotThumbnail::LoadKey cropped{url, 128, std::nullopt, true, QRectF(0, 0, 10, 10)};
    EXPECT_EQ(ScreenshotThumbnail::loadOutcome(cropped, {}, {}).kind, Kind::unreadable);
    EXPECT_THROW(ops::loadImage(url), OperationError);
    EXPECT_FALSE(ops::storedResolution(pipe));
    EXPECT_FALSE(ops::pixelScale(url));
    EXPECT_FALSE(decodePngScaled(RegularFile::open(pipe), QSize(4, 4)));
    EXPECT_FALSE((PromptPreviewTransfer{url, std::nullopt, QStringLiteral("Other.png")}.makePayload()));

    // A real screenshot still loads afterwards.
    EXPECT_EQ(ThumbnailLoader::load(write("real.png", encoded(quarteredImage(64, 32), "png")), 64).kind, Kind::image);
}

} // namespace
} // namespace quillfern
