/*
 * Tests how a screenshot leaves the app: the pasteboard item that offers the file's exact bytes
 * and its URL, the content type read from a file, the file-only drag transfer, and the preview
 * transfer that picks the file, a renamed copy or a cropped PNG. PreviewPayloads writes its
 * sources into a temporary folder and removes the shared export folder after each test, so
 * exported copies never carry over from one test to the next.
 */
#include "imaging/ImageOperations.h"
#include "imaging/PromptPreviewTransfer.h"
#include "imaging/ScreenshotFileTransfer.h"
#include "imaging/ScreenshotPasteboardItem.h"
#include "support/ImagingFixtures.h"
#include "support/RecordingPasteboard.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillfern {
namespace {

using namespace quillfern::testing;

// Asks the item itself, as the clipboard does, without QMimeData's conveniences (which derive
// text from the URL list on their own).
struct ItemProbe : ScreenshotPasteboardItem {
    using ScreenshotPasteboardItem::ScreenshotPasteboardItem;
    using ScreenshotPasteboardItem::retrieveData;
};

TEST(ScreenshotPasteboardItem, OffersTheBytesThenTheFileAndNothingElse)
{
    // The bytes contain zeros. The length below is taken from sizeof minus the terminator, because
    // a plain C-string constructor would stop at the first zero.
    static const char raw[] = "\x89PNG exact bytes \x00\x01\x02";
    const QByteArray bytes(raw, sizeof raw - 1);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/shots/Screenshot 1.png"));
    ItemProbe item(url, QStringLiteral("image/png"), bytes);
    // Exactly two formats in this order, the image's own type before the URL list; no plain text
    // is derived from the URL.
    EXPECT_EQ(item.formats(), (QStringList{"image/png", "text/uri-list"}));
    EXPECT_EQ(item.data(QStringLiteral("image/png")), bytes);
    EXPECT_EQ(item.urls(), QList<QUrl>{url});
    for (const char* other : {"text/plain", "image/jpeg", "application/x-qt-image", "text/html", ""}) {
        EXPECT_FALSE(item.hasFormat(QString::fromLatin1(other))) << other;
        EXPECT_FALSE(item.retrieveData(QString::fromLatin1(other), QMetaType(QMetaType::QByteArray)).isValid()) << other;
    }
    EXPECT_EQ(item.retrieveData("image/png", QMetaType(QMetaType::QByteArray)).toByteArray(), bytes);
    // hasImage is false because the item offers only the encoded bytes, never Qt's image format.
    EXPECT_FALSE(item.hasImage());
}

TEST(ScreenshotPasteboardItem, GoesToThePasteboardAsOneItem)
{
    RecordingPasteboard pasteboard;
    pasteboard.clear();
    ASSERT_TRUE(pasteboard.writeItem(std::make_unique<ScreenshotPasteboardItem>(
        QUrl::fromLocalFile("/s/a.jpg"), QStringLiteral("image/jpeg"), QByteArray("jpeg"))));
    ASSERT_EQ(pasteboard.writes.size(), 1u);
    // The first format offered is the content type the item was built with.
    EXPECT_EQ(pasteboard.writes[0].item->formats().first(), "image/jpeg");
}

TEST(ImageContentType, NameAndContentThenTheExtensionRule)
{
    QTemporaryDir folder;
    const QByteArray png = encoded(quarteredImage(4, 4), "png");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* type;
    };
    // As these cases pin: the content decides when it is recognised, as with PNG bytes under no
    // extension. Text under a non-image name falls back to image/png. A missing file is typed by
    // its extension alone.
    const Case cases[] = {
        {"a.png", png, "image/png"},
        {"a.jpg", encoded(quarteredImage(4, 4), "jpeg"), "image/jpeg"},
        {"noextension", png, "image/png"},
        {"notes.txt", QByteArray("hello"), "image/png"},
        {"a.heic", QByteArray("\x00\x00\x00\x18" "ftypheic", 12), "image/heif"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(folder.filePath(c.name), c.bytes));
        EXPECT_EQ(imageContentType(QUrl::fromLocalFile(folder.filePath(c.name))), QString::fromLatin1(c.type)) << c.name;
    }
    EXPECT_EQ(imageContentType(QUrl::fromLocalFile(folder.filePath("missing.gif"))), "image/gif");
}

TEST(ScreenshotFileTransfer, OffersTheFileForCopyOnly)
{
    const ScreenshotFileTransfer transfer{QUrl::fromLocalFile("/s/Shot.png")};
    const auto data = transfer.mimeData();
    EXPECT_EQ(data->urls(), QList<QUrl>{transfer.url});
    // Drags allow copying alone, and transfers compare equal by their URL.
    EXPECT_EQ(ScreenshotFileTransfer::kDragActions, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(transfer, ScreenshotFileTransfer{QUrl::fromLocalFile("/s/Shot.png")});
}

TEST(PreviewExportFileName, TypedNameOrStemWithTheRightExtension)
{
    struct Case {
        std::optional<QString> typed;
        const char* file;
        bool crop;
        const char* expected;
    };
    // No typed name keeps the file's own name. A typed name gets the source extension unless it
    // already ends with it. A name of only slashes falls back to the stem. A crop always ends in
    // .png. A file without an extension stays without one.
    const Case cases[] = {
        {std::nullopt, "/s/Screenshot 1.png", false, "Screenshot 1.png"},
        {QStringLiteral("Screenshot 1"), "/s/Screenshot 1.png", false, "Screenshot 1.png"},
        {QStringLiteral("Login error"), "/s/Screenshot 1.png", false, "Login error.png"},
        {QStringLiteral("Login error.png"), "/s/Screenshot 1.png", false, "Login error.png"},
        {QStringLiteral("///"), "/s/Screenshot 1.png", false, "Screenshot 1.png"},
        {QStringLiteral("Window"), "/s/Photo.jpeg", true, "Window.png"},
        {std::nullopt, "/s/Photo.jpeg", true, "Photo.png"},
        {std::nullopt, "/s/NoExtension", false, "NoExtension"},
        {QStringLiteral("Renamed"), "/s/NoExtension", false, "Renamed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewExportFileName(c.typed, QUrl::fromLocalFile(c.file), c.crop), QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(PromptPreviewTransfer, EqualityAndRepresentation)
{
    const QUrl url = QUrl::fromLocalFile("/s/Screenshot 1.png");
    using R = PromptPreviewTransfer::Representation;
    // Equality covers the crop: rectangles one unit apart, or a crop against none, make different
    // transfers.
    EXPECT_EQ((PromptPreviewTransfer{url, std::nullopt, "Screenshot 1.png"}), (PromptPreviewTransfer{url, std::nullopt, "Screenshot 1.png"}));
    EXPECT_NE((PromptPreviewTransfer{url, QRectF(0, 0, 10, 10), "a.png"}), (PromptPreviewTransfer{url, QRectF(0, 0, 10, 11), "a.png"}));
    EXPECT_NE((PromptPreviewTransfer{url, QRectF(0, 0, 10, 10), "a.png"}), (PromptPreviewTransfer{url, std::nullopt, "a.png"}));
    // The representation follows from the fields. No crop and the file's own name give file, a
    // different name gives data, and any crop gives png.
    EXPECT_EQ((PromptPreviewTransfer{url, std::nullopt, "Screenshot 1.png"}).representation(), R::file);
    EXPECT_EQ((PromptPreviewTransfer{url, std::nullopt, "Login error.png"}).representation(), R::data);
    EXPECT_EQ((PromptPreviewTransfer{url, QRectF(0, 0, 4, 4), "Screenshot 1.png"}).representation(), R::png);
}

class PreviewPayloads : public ::testing::Test {
protected:
    // All transfers share the export folder, so it is removed after each test.
    void TearDown() override { PromptPreviewTransfer::removeExportFolder(); }
    QTemporaryDir folder;
    QUrl write(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(writeFile(folder.filePath(name), bytes));
        return QUrl::fromLocalFile(folder.filePath(name));
    }
};

TEST_F(PreviewPayloads, FileRowOffersTheFileItself)
{
    const QUrl url = write("Screenshot 1.png", encoded(quarteredImage(8, 8), "png"));
    const auto payload = PromptPreviewTransfer{url, std::nullopt, "Screenshot 1.png"}.makePayload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->fileUrl, url);
    EXPECT_TRUE(payload->bytes.isEmpty());
    // A file row hands over the original file: no bytes are read and only the URL list is offered.
    EXPECT_EQ(PromptPreviewTransfer::mimeData(*payload)->formats(), QStringList{"text/uri-list"});
}

TEST_F(PreviewPayloads, DataRowOffersTheBytesAndANamedCopy)
{
    const QByteArray jpeg = encoded(quarteredImage(8, 8), "jpeg");
    const QUrl url = write("Screenshot 1.jpg", jpeg);
    const auto payload = PromptPreviewTransfer{url, std::nullopt, "Login error.jpg"}.makePayload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->contentType, "image/jpeg");
    EXPECT_EQ(payload->bytes, jpeg);
    // The data row writes a copy under the export folder, with the typed name and the source's
    // bytes.
    EXPECT_EQ(QFileInfo(payload->fileUrl.toLocalFile()).fileName(), "Login error.jpg");
    EXPECT_EQ(readFile(payload->fileUrl.toLocalFile()), jpeg);
    EXPECT_TRUE(payload->fileUrl.toLocalFile().startsWith(PromptPreviewTransfer::exportFolder()));
    EXPECT_EQ(readFile(url.toLocalFile()), jpeg); // the original keeps its name and bytes
    const auto data = PromptPreviewTransfer::mimeData(*payload);
    EXPECT_EQ(data->formats(), (QStringList{"image/jpeg", "text/uri-list"}));
    EXPECT_EQ(data->data("image/jpeg"), jpeg);

    // A second export of the same name gets a folder of its own.
    const auto again = PromptPreviewTransfer{url, std::nullopt, "Login error.jpg"}.makePayload();
    ASSERT_TRUE(again);
    EXPECT_NE(again->fileUrl, payload->fileUrl);
}

TEST_F(PreviewPayloads, PngRowCutsTheWindowOut)
{
    const QImage image = quarteredImage(40, 20);
    // Quality 100 keeps the quarters' colours close enough for the pixel check below.
    const QUrl url = write("Photo.jpg", encoded(image, "jpeg", 100));
    // On the 40 by 20 source, x 20 to 40 and y 0 to 10 is the top-right quarter, so the cut is 20
    // by 10.
    const auto payload = PromptPreviewTransfer{url, QRectF(20, 0, 20, 10), "Window.png"}.makePayload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->contentType, "image/png");
    ASSERT_TRUE(payload->bytes.startsWith("\x89PNG"));
    const QImage cut = QImage::fromData(payload->bytes, "png");
    EXPECT_EQ(cut.size(), QSize(20, 10));
    EXPECT_GT(cut.pixelColor(10, 5).green(), 200); // the top-right quarter
    EXPECT_EQ(QFileInfo(payload->fileUrl.toLocalFile()).fileName(), "Window.png");
    EXPECT_EQ(readFile(payload->fileUrl.toLocalFile()), payload->bytes);
}

TEST_F(PreviewPayloads, FailuresGiveNoPayload)
{
    const QUrl broken = write("Broken.png", "not an image");
    const QUrl good = write("Good.png", encoded(quarteredImage(8, 8), "png"));
    struct Case {
        const char* name;
        PromptPreviewTransfer transfer;
    };
    // Each case fails at a different stage: decoding a cropped source, a crop reaching past the 8
    // by 8 image, reading a file that is gone, and a typed name containing a path separator.
    const Case cases[] = {
        {"undecodable crop", {broken, QRectF(0, 0, 4, 4), "Broken.png"}},
        {"crop outside", {good, QRectF(4, 4, 8, 8), "Good.png"}},
        {"vanished file", {QUrl::fromLocalFile(folder.filePath("gone.png")), std::nullopt, "Other.png"}},
        {"name with a slash", {good, std::nullopt, "a/b.png"}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.transfer.makePayload().has_value()) << c.name;
}

TEST_F(PreviewPayloads, ExportFolderIsPrivateAndGoesAtQuit)
{
    const QUrl url = write("Shot.png", encoded(quarteredImage(8, 8), "png"));
    ASSERT_TRUE((PromptPreviewTransfer{url, std::nullopt, "Other.png"}.makePayload()));
    const QString root = PromptPreviewTransfer::exportFolder();
    ASSERT_TRUE(QFileInfo(root).isDir());
    // Only owner bits may be set; group and other must have no read, write or execute access.
    EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther
                                                   | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    PromptPreviewTransfer::removeExportFolder(); // what the quit routine runs
    EXPECT_FALSE(QFileInfo::exists(root));
}

} // namespace
} // namespace quillfern
