/*
 * Checks that RegularFile opens a path only when it names a regular file, reports "missing" or
 * "notRegular" otherwise, and that an opened file is read through its own descriptor. The fixture
 * fills a temporary directory with a file, a link to it, a dangling link, a FIFO and a bound Unix
 * socket, and each test opens paths in it. The tests then check that failure(), isOpen(),
 * readAll(), readAt() and openDevice() agree. The later tests replace, grow and shrink the file
 * after it is opened, to show that reads follow the opened file and not its name.
 */
#include "platform/RegularFile.h"

#include "support/BlockingGuard.h"
#include "support/FileContents.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace quillfern {
namespace {

using Failure = RegularFile::Failure;
using Links = RegularFile::Links;

class RegularFileTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so every case can rely on each kind
    // of entry existing.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeAll(path("file"), "contents");
        ASSERT_TRUE(QFile::link(path("file"), path("link")));
        // "gone" is never created, so this link dangles from the start.
        ASSERT_TRUE(QFile::link(path("gone"), path("dangling")));
        // A FIFO with no writer is the entry that would make a plain open for reading wait.
        ASSERT_TRUE(makeFifo(path("fifo")));
        // A socket only appears in the directory once it is bound, and the descriptor is kept so
        // TearDown can close it.
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path("socket"));
        // sun_path must also hold a terminating NUL, hence strictly less; the zero-initialized
        // address supplies that NUL after the memcpy.
        ASSERT_LT(std::size_t(name.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override
    {
        // socket is still -1 if SetUp stopped before socket() succeeded.
        if (socket >= 0)
            ::close(socket);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    int socket = -1;
};

TEST_F(RegularFileTest, OnlyARegularFileIsOpenedAndNothingWaits)
{
    struct Case {
        const char* name;
        QString path;
        Links links;
        Failure failure;
    };
    const Case cases[] = {
        {"regular file", path("file"), Links::follow, Failure::none},
        {"link to it, followed", path("link"), Links::follow, Failure::none},
        {"link to it, refused", path("link"), Links::refuse, Failure::notRegular},
        {"nothing there", path("missing"), Links::follow, Failure::missing},
        {"below a file", path("file") + QStringLiteral("/below"), Links::follow, Failure::missing},
        {"dangling link", path("dangling"), Links::follow, Failure::missing},
        {"FIFO without a writer", path("fifo"), Links::follow, Failure::notRegular},
        {"socket", path("socket"), Links::follow, Failure::notRegular},
        {"folder", dir.path(), Links::follow, Failure::notRegular},
        {"device", QStringLiteral("/dev/null"), Links::follow, Failure::notRegular},
        {"empty path", QString(), Links::follow, Failure::missing},
    };
    BlockingGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularFile file = RegularFile::open(c.path, c.links);
        EXPECT_EQ(file.failure(), c.failure);
        EXPECT_EQ(file.isOpen(), c.failure == Failure::none);
        // On success the bytes are the 8 written in SetUp; on any failure readAll gives no value
        // at all, not an empty array.
        EXPECT_EQ(file.readAll(), c.failure == Failure::none ? std::optional<QByteArray>("contents") : std::nullopt);
        QFile device;
        EXPECT_EQ(file.openDevice(device), c.failure == Failure::none);
    }
    // The free function must refuse the FIFO too, under the same guard.
    EXPECT_FALSE(readRegularFile(path("fifo")));
}

TEST_F(RegularFileTest, ReadsComeFromTheOneDescriptor)
{
    const RegularFile file = RegularFile::open(path("file"));
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 8);

    // The name now points elsewhere; the open file is still the one that was checked.
    ASSERT_TRUE(QFile::remove(path("file")));
    writeAll(path("file"), "something else");
    char buffer[16] = {};
    // From offset 3 in the 8-byte "contents" only 5 bytes remain, "tents"; the zeroed buffer makes
    // it a terminated string for STREQ.
    EXPECT_EQ(file.readAt(3, buffer, 16), 5);
    EXPECT_STREQ(buffer, "tents");
    // Offset 8 is the end of the file, so the read returns 0; a negative offset returns -1.
    EXPECT_EQ(file.readAt(8, buffer, 4), 0);
    EXPECT_EQ(file.readAt(-1, buffer, 4), -1);

    QFile device;
    ASSERT_TRUE(file.openDevice(device));
    EXPECT_EQ(device.read(4), "cont");
    // The device's reads do not move what readAt reads.
    EXPECT_EQ(file.readAt(0, buffer, 4), 4);
    // The device read "cont" first, and the readAt at offset 0 in between did not move it, so
    // "ents" is what is left.
    EXPECT_EQ(device.readAll(), "ents");

    // A limit equal to the size is accepted; one byte less refuses the whole read.
    EXPECT_EQ(file.readAll(8), "contents");
    EXPECT_FALSE(file.readAll(7)) << "longer than the limit";
    // By name, the path now reaches the replacement file.
    EXPECT_EQ(readRegularFile(path("link")), "something else");
}

TEST_F(RegularFileTest, ReadsAFileThatGrewOrShrankSinceItWasOpened)
{
    const RegularFile file = RegularFile::open(path("file"));
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.size(), 8);
    // The size taken at the open is a hint: the bytes there when it is read are what it reads.
    const QByteArray more(100000, 'x');
    {
        QFile grown(path("file"));
        ASSERT_TRUE(grown.open(QIODevice::Append));
        ASSERT_EQ(grown.write(more), more.size());
    }
    // The size was 8 when opened, yet all 100008 bytes are read; a limit of 100008 passes and
    // 100007 fails.
    EXPECT_EQ(file.readAll(), "contents" + more);
    EXPECT_EQ(file.readAll(8 + more.size()), "contents" + more);
    EXPECT_FALSE(file.readAll(8 + more.size() - 1)) << "grown past the limit";
    ASSERT_TRUE(QFile::resize(path("file"), 3));
    EXPECT_EQ(file.readAll(), "con");
}

} // namespace
} // namespace quillfern
