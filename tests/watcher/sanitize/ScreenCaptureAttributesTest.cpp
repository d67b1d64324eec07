/*
 * Tests the readers that tell a screen capture by its extended attributes and, lacking one, by
 * text chunks a capture tool wrote into a PNG. Decoders are fed property-list bytes directly, and
 * readExtendedAttribute is driven through an injected call to check its size bounds. Real
 * attributes are then set on a temporary file, and hand-built PNGs exercise the chunk reader.
 * isScreenCaptureFile combines both: a present, non-empty attribute decides, and the tool mark
 * counts only without one.
 */
#include "watcher/ScreenCaptureAttributes.h"

#include "records/CaptureKind.h"
#include "support/BlockingGuard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace quillfern {
namespace {

// Turns hex text into the raw bytes it spells.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Property lists as files from other systems carry them.
const QByteArray kTrue = hex("62706c697374303009080000000000000101000000000000000100000000000000000000000000000009");
const QByteArray kFalse = hex("62706c697374303008080000000000000101000000000000000100000000000000000000000000000009");
const QByteArray kOne = hex("62706c6973743030100108000000000000010100000000000000010000000000000000000000000000000a");
const QByteArray kZero = hex("62706c6973743030100008000000000000010100000000000000010000000000000000000000000000000a");
const QByteArray kZeroReal =
    hex("62706c6973743030230000000000000000080000000000000101000000000000000100000000000000000000000000000011");
const QByteArray kWindow = hex("62706c69737430305677696e646f7708000000000000010100000000000000010000000000000000000000000000000f");
const QByteArray kWindowCapital =
    hex("62706c69737430305657696e646f7708000000000000010100000000000000010000000000000000000000000000000f");
const QByteArray kRect = hex("62706c6973743030a401020304100010191105e81103bd080d0f11140000000000000101000000000000000500000000"
                             "000000000000000000000017");
const QByteArray kRect3 = hex("62706c6973743030a3010203100010191105e8080c0e10000000000000010100000000000000040000000000000000"
                              "0000000000000013");
const QByteArray kRect5 = hex("62706c6973743030a50102030405100010191105e81103bd1001080e1012151800000000000001010000000000000006"
                              "0000000000000000000000000000001a");
const QByteArray kRectNegativeX = hex("62706c6973743030a40102030423c09680000000000010001105a0110384080d16181b0000000000000101"
                                      "00000000000000050000000000000000000000000000001e");
const QByteArray kRectNaNX = hex("62706c6973743030a401020303237ff80000000000001000100a080d161800000000000001010000000000000004"
                                 "0000000000000000000000000000001a");
const QByteArray kRectInfiniteWidth = hex("62706c6973743030a4010102031000237ff0000000000000100a080d0f180000000000000101000000"
                                          "00000000040000000000000000000000000000001a");
const QByteArray kRectZeroWidth = hex("62706c6973743030a401020103100010191103bd080d0f1100000000000001010000000000000004000000"
                                      "00000000000000000000000014");
const QByteArray kRectWithString = hex("62706c6973743030a40102030310005161100a080d0f1100000000000001010000000000000004000000"
                                       "00000000000000000000000013");
// The same rectangle as kRect, written as an XML property list.
const QByteArray kXmlRect = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
                            "<integer>0</integer><integer>25</integer><integer>1512</integer><integer>957</integer>\n"
                            "</array>\n</plist>\n";
const QByteArray kXmlTrue = "<plist version=\"1.0\"><true/></plist>";

TEST(ScreenCaptureAttributes, IsScreenCaptureDecoder)
{
    // Only true, the integer 1 and XML true count as a screen capture. False, zero as an integer
    // or a real, a string, an array, garbage and empty bytes all give false.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {kTrue, true}, {kFalse, false}, {kOne, true}, {kZero, false}, {kZeroReal, false},
        {kWindow, false}, {kRect, false}, {kXmlTrue, true}, {"garbage", false}, {QByteArray(), false},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(decodeIsScreenCapture(data), expected) << data.toHex().toStdString();
}

TEST(ScreenCaptureAttributes, CaptureKindDecoder)
{
    EXPECT_EQ(decodeScreenCaptureKind(kWindow), CaptureKind::window);
    EXPECT_EQ(decodeScreenCaptureKind("<plist><string>display</string></plist>"), CaptureKind::display);
    EXPECT_EQ(decodeScreenCaptureKind("<plist><string>selection</string></plist>"), CaptureKind::selection);
    // The kind must be a string that matches exactly; a capital letter, a trailing space or a
    // non-string value gives nothing.
    for (const QByteArray& other : {kWindowCapital, kOne, kTrue, QByteArray("<plist><string>window </string></plist>")})
        EXPECT_FALSE(decodeScreenCaptureKind(other)) << other.toStdString();
}

TEST(ScreenCaptureAttributes, GlobalRectDecoder)
{
    // Only an array of exactly four finite numbers with a width above zero decodes, and a negative
    // x is allowed. Three or five elements, a zero or negative width, NaN, infinity or a string
    // element give nothing.
    const std::vector<std::pair<QByteArray, std::optional<QRectF>>> cases = {
        {kRect, QRectF(0, 25, 1512, 957)},
        {kXmlRect, QRectF(0, 25, 1512, 957)},
        {kRectNegativeX, QRectF(-1440, 0, 1440, 900)},
        {kRect3, std::nullopt},
        {kRect5, std::nullopt},
        {kRectZeroWidth, std::nullopt},
        {kRectNaNX, std::nullopt},
        {kRectInfiniteWidth, std::nullopt},
        {kRectWithString, std::nullopt},
        {kWindow, std::nullopt},
        {"<plist><array><real>0</real><real>0</real><real>-5</real><real>10</real></array></plist>", std::nullopt},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(decodeScreenCaptureGlobalRect(data), expected) << data.toHex().toStdString();
}

TEST(ScreenCaptureAttributes, NonFileUrlsTouchNothing)
{
    // A URL that is not a local file reads no attributes.
    const QUrl remote("https://example.com/shot.png");
    EXPECT_FALSE(isScreenCaptureFile(remote));
    EXPECT_FALSE(screenCaptureKind(remote));
    EXPECT_FALSE(screenCaptureGlobalRect(remote));
    // An absent path reads nothing either.
    EXPECT_FALSE(readExtendedAttribute(std::nullopt, kIsScreenCaptureAttribute));
}

TEST(ScreenCaptureAttributes, AttributeSizeBoundAndChangedSize)
{
    struct Case {
        ssize_t reported;
        ssize_t read;
        bool accepted;
    };
    // reported is what the size query returns, and read is what the second call returns. A row is
    // accepted only when reported is from 1 to 65536 and the read returns exactly that many bytes.
    const std::vector<Case> cases = {
        {65536, 65536, true}, {65537, 65537, false}, {1, 1, true}, {0, 0, false}, {-1, -1, false},
        {100, 99, false}, {100, 101, false},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // Shaped like getxattr: with a null buffer it answers the size, and otherwise it fills the
        // buffer and returns c.read.
        const auto call = [&](const char*, const char*, void* value, size_t size) -> ssize_t {
            ++calls;
            if (!value)
                return c.reported;
            // The buffer passed must be as large as the size first reported.
            EXPECT_EQ(size, static_cast<size_t>(c.reported));
            std::memset(value, 'x', size);
            return c.read;
        };
        const auto bytes = readExtendedAttribute(QStringLiteral("/some/file"), kIsScreenCaptureAttribute, call);
        EXPECT_EQ(bytes.has_value(), c.accepted) << c.reported << " " << c.read;
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.reported);
        }
        // An out-of-range size is refused before anything is allocated or read.
        EXPECT_EQ(calls, c.reported >= 1 && c.reported <= 65536 ? 2 : 1);
    }
}

// Makes a small white PNG in a temporary folder for each test, and skips where the file system
// keeps no user attributes.
class AttributeFileFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;

    void SetUp() override
    {
        path = dir.filePath("Screenshot.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(path, "PNG"));
        // Only ENOTSUP skips; any other failure of the probe lets the test go on.
        if (::setxattr(QFile::encodeName(path).constData(), "user.quillfern-probe", "1", 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "this file system keeps no user attributes";
    }

    // Sets an attribute on the fixture's file and returns setxattr's result, 0 on success.
    int set(const QString& name, const QByteArray& value)
    {
        return ::setxattr(QFile::encodeName(path).constData(), name.toUtf8().constData(), value.constData(),
                          static_cast<size_t>(value.size()), 0);
    }
};

TEST_F(AttributeFileFixture, ReadsRealAttributes)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // A fresh file has no attributes and no tool mark, so neither reader finds anything.
    EXPECT_FALSE(isScreenCaptureFile(url));
    EXPECT_FALSE(screenCaptureKind(url));
    ASSERT_EQ(set(kIsScreenCaptureAttribute, kOne), 0);
    ASSERT_EQ(set(kScreenCaptureTypeAttribute, kWindow), 0);
    ASSERT_EQ(set(kScreenCaptureGlobalRectAttribute, kRect), 0);
    EXPECT_TRUE(isScreenCaptureFile(url));
    EXPECT_EQ(screenCaptureKind(url), CaptureKind::window);
    EXPECT_EQ(screenCaptureGlobalRect(url), QRectF(0, 25, 1512, 957));

    // A symbolic link is followed.
    const QString link = dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_TRUE(isScreenCaptureFile(QUrl::fromLocalFile(link)));

    // An empty value reads as no attribute at all.
    ASSERT_EQ(set(kIsScreenCaptureAttribute, QByteArray()), 0);
    EXPECT_FALSE(readExtendedAttribute(path, kIsScreenCaptureAttribute));
    EXPECT_FALSE(isScreenCaptureFile(url));
    // A missing file gives nothing.
    EXPECT_FALSE(readExtendedAttribute(dir.filePath("missing.png"), kIsScreenCaptureAttribute));
}

TEST_F(AttributeFileFixture, AnAttributeDecidesAndTheToolMarkCountsOnlyWithoutOne)
{
    // Rewrites the fixture's file with a Software text entry, which the tool-mark reader
    // recognizes.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setText("Software", "gnome-screenshot");
    ASSERT_TRUE(image.save(path, "PNG"));
    ASSERT_TRUE(hasScreenshotToolMark(path));
    struct Case {
        const char* name;
        std::optional<QByteArray> attribute;
        bool isScreenCapture;
    };
    // An explicit false, zero or string overrides the tool mark, while an absent or empty
    // attribute falls back to it.
    const Case cases[] = {
        {"no attribute", std::nullopt, true},
        {"an empty one reads as none", QByteArray(), true},
        {"true", kTrue, true},
        {"false", kFalse, false},
        {"the number 0", kZero, false},
        {"a string", kWindow, false},
    };
    // The attribute is cleared before each row; the first time there is none to clear, and the
    // result is not checked.
    for (const Case& c : cases) {
        ::removexattr(QFile::encodeName(path).constData(), kIsScreenCaptureAttribute.toUtf8().constData());
        if (c.attribute) {
            ASSERT_EQ(set(kIsScreenCaptureAttribute, *c.attribute), 0) << c.name;
        }
        EXPECT_EQ(isScreenCaptureFile(QUrl::fromLocalFile(path)), c.isScreenCapture) << c.name;
    }
}

TEST_F(AttributeFileFixture, LargestAttributeIsRead)
{
    // 64 KiB, the largest size the bound test accepts.
    const QByteArray largest(65536, 'x');
    // Some file systems cap attribute values below this, so a refused set skips.
    if (set("user.large", largest) != 0)
        GTEST_SKIP() << "this file system keeps no 64 KiB attribute values: " << std::strerror(errno);
    EXPECT_EQ(readExtendedAttribute(path, "user.large"), largest);
}

// A PNG made of the given chunks (CRCs are not checked by the reader and left zero).
QByteArray png(const std::vector<std::pair<QByteArray, QByteArray>>& chunks)
{
    // The eight-byte PNG signature; each chunk then follows as a four-byte big-endian length, the
    // type, the content and four CRC bytes.
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    for (const auto& [type, content] : chunks) {
        const auto length = static_cast<quint32>(content.size());
        data += char(length >> 24);
        data += char(length >> 16);
        data += char(length >> 8);
        data += char(length);
        data += type + content + QByteArray(4, '\0');
    }
    return data;
}

// Header content of the standard 13-byte length.
const std::pair<QByteArray, QByteArray> kHeader{"IHDR", QByteArray(13, '\1')};
const std::pair<QByteArray, QByteArray> kData{"IDAT", QByteArray(20, '\0')};
const std::pair<QByteArray, QByteArray> kEnd{"IEND", QByteArray()};

TEST(ScreenshotToolMark, PngTextChunks)
{
    // The explicit length of 25 keeps the NUL between keyword and text.
    const QByteArray gnome("Software\0gnome-screenshot", 25);
    QByteArray lengthBeyondFile = png({kHeader, {"tEXt", gnome}});
    // The signature (8) plus the header chunk (4 + 4 + 13 + 4) ends at byte 33, where the text
    // chunk's length begins. Its last byte goes from 0x19 (25) to 0x7f, claiming 127 bytes where
    // only 29 remain.
    lengthBeyondFile[33 + 3] = char(0x7f); // the text chunk's length
    // A mark is the exact Software keyword with a known tool name, or one of the other tool's
    // keywords whatever its text, in tEXt, zTXt or uncompressed iTXt. It only counts before the
    // image data, and IEND is not needed.
    const std::vector<std::pair<const char*, QByteArray>> marked = {
        {"gnome tEXt", png({kHeader, {"tEXt", gnome}, kData, kEnd})},
        {"gnome iTXt", png({kHeader, {"iTXt", QByteArray("Software\0\0\0\0\0gnome-screenshot", 29)}, kData, kEnd})},
        {"spectacle windowTitle", png({kHeader, {"tEXt", QByteArray("windowTitle\0Konsole", 19)}, kData, kEnd})},
        {"spectacle logicalX zTXt", png({kHeader, {"zTXt", QByteArray("logicalX\0\0xyz", 13)}, kData, kEnd})},
        {"spectacle subGeometryList iTXt",
         png({kHeader, {"iTXt", QByteArray("subGeometryList\0\0\0\0\0[]", 22)}, kData, kEnd})},
        {"after other chunks", png({kHeader, {"pHYs", QByteArray(9, '\0')}, {"tEXt", QByteArray("screen\0eDP-1", 12)}, kData})},
    };
    // A longer or different Software value, a compressed iTXt, text after IDAT or an empty keyword
    // gives no mark. So do a broken signature, a length beyond the file and a cut at byte 40
    // (mid-way through the chunk type). A text chunk of 70008 bytes before a marked one also stops
    // the reader.
    const std::vector<std::pair<const char*, QByteArray>> unmarked = {
        {"other software", png({kHeader, {"tEXt", QByteArray("Software\0GIMP", 13)}, kData, kEnd})},
        {"software prefix", png({kHeader, {"tEXt", QByteArray("Software\0gnome-screenshot 2", 27)}, kData, kEnd})},
        {"compressed software", png({kHeader, {"iTXt", QByteArray("Software\0\1\0\0\0xx", 15)}, kData, kEnd})},
        {"text after image data", png({kHeader, kData, {"tEXt", gnome}, kEnd})},
        {"bad signature", png({kHeader, {"tEXt", gnome}}).replace(1, 3, "JPG")},
        {"length beyond the file", lengthBeyondFile},
        {"truncated chunk", png({kHeader, {"tEXt", gnome}}).left(40)},
        {"oversized text chunk", png({kHeader, {"tEXt", QByteArray("Comment\0", 8) + QByteArray(70000, 'a')}, {"tEXt", gnome}, kData})},
        {"empty keyword", png({kHeader, {"tEXt", QByteArray("\0screen", 7)}, kData})},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    // Writes each case to one file and checks both readers, so the tool mark alone must make
    // isScreenCaptureFile true.
    const auto check = [&](const char* name, const QByteArray& data, bool expected) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        EXPECT_EQ(hasScreenshotToolMark(path), expected) << name;
        EXPECT_EQ(isScreenCaptureFile(QUrl::fromLocalFile(path)), expected) << name;
    };
    for (const auto& [name, data] : marked)
        check(name, data, true);
    for (const auto& [name, data] : unmarked)
        check(name, data, false);
}

TEST(ScreenshotToolMark, ImagesWrittenByQt)
{
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString plain = dir.filePath("plain.png");
    const QString jpeg = dir.filePath("photo.jpg");
    const QString tagged = dir.filePath("tagged.png");
    ASSERT_TRUE(image.save(plain, "PNG"));
    ASSERT_TRUE(image.save(jpeg, "JPEG"));
    QImage withText = image;
    withText.setText("Software", "gnome-screenshot");
    ASSERT_TRUE(withText.save(tagged, "PNG"));
    EXPECT_FALSE(hasScreenshotToolMark(plain));
    EXPECT_FALSE(hasScreenshotToolMark(jpeg));
    EXPECT_TRUE(hasScreenshotToolMark(tagged));
    EXPECT_FALSE(hasScreenshotToolMark(dir.filePath("missing.png")));

    // Nothing but a regular file is read, and nothing waits.
    ASSERT_TRUE(makeFifo(dir.filePath("pipe.png")));
    // While the guard is held, a FIFO and a directory are probed, and both give false.
    BlockingGuard guard;
    EXPECT_FALSE(hasScreenshotToolMark(dir.filePath("pipe.png")));
    EXPECT_FALSE(isScreenCaptureFile(QUrl::fromLocalFile(dir.filePath("pipe.png"))));
    EXPECT_FALSE(hasScreenshotToolMark(dir.path()));
}

} // namespace
} // namespace quillfern
