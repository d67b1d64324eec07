// Volume keys: which keys name one volume, older keys included, and the key of a real disk
// plugged in again on another device node.

#include "platform/FileIdentityReader.h"
#include "platform/VolumeKey.h"
#include "support/FatVolume.h"
#include "support/FileContents.h"
#include "support/FuseStickVolume.h"
#include "support/LoopVolume.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

namespace quillfern {
namespace {

// A key has a lasting part and a device part joined by ';', as in "uuid:1234-ABCD;dev:8:17". Older
// keys have a single part with no ';'.
TEST(VolumeKey, KeysNameOneVolumeByWhatLastsAndOlderKeysByTheirDevice)
{
    struct Case {
        const char* name;
        QString a;
        QString b;
        bool same;
    };
    // By these expectations, equal lasting parts mean the same volume on any device, and different
    // lasting parts mean different volumes even on one device. An older device-only key matches a
    // new key only on the same device. A lasting part that differs only by a trailing '!' still
    // matches. A FUSE stick's old node key matches its uuid key only on the same node, and '!'
    // with nothing before it never matches.
    const Case cases[] = {
        {"an older key, unchanged", "0000abcd12345678", "0000abcd12345678", true},
        {"older keys of two volumes", "0000abcd12345678", "dev:7:1", false},
        {"an older key and the new key of its volume on its device", "dev:7:0", "image:/srv/disk.img;dev:7:0", true},
        {"an older key and a new key on another device", "dev:7:0", "image:/srv/disk.img;dev:7:1", false},
        {"the same disk on another device node", "uuid:1234-ABCD;dev:8:17", "uuid:1234-ABCD;dev:8:33", true},
        {"another disk given the device number of the first", "uuid:1234-ABCD;dev:7:0", "uuid:9876-FEDC;dev:7:0",
         false},
        {"a share mounted again", "share:fuse.sshfs:me@host:/pictures;dev:0:52",
         "share:fuse.sshfs:me@host:/pictures;dev:0:61", true},
        {"a FAT image on another loop device", "image:/srv/fat.img!;dev:7:0", "image:/srv/fat.img!;dev:7:3", true},
        {"a share keyed before its renumbering was known", "share:fuse.sshfs:me@host:/pictures;dev:0:52",
         "share:fuse.sshfs:me@host:/pictures!;dev:0:61", true},
        {"a FUSE stick keyed by its node before, on that node", "share:fuseblk:/dev/sdb1;dev:8:17",
         "uuid:1234-ABCD!;dev:8:17", true},
        {"a FUSE stick keyed by its node before, on another node", "share:fuseblk:/dev/sdb1;dev:8:17",
         "uuid:1234-ABCD!;dev:8:33", false},
        {"two renumbering volumes with nothing lasting", "!;dev:0:52", "!;dev:0:53", false},
    };
    for (const Case& c : cases) {
        // Each pair is checked both ways round, so isSameVolume must be symmetric.
        EXPECT_EQ(isSameVolume(c.a, c.b), c.same) << c.name;
        EXPECT_EQ(isSameVolume(c.b, c.a), c.same) << c.name << ", the other way round";
    }
    // Two absent keys count as the same volume, but an absent key never matches a present one.
    EXPECT_TRUE(isSameVolume(std::optional<QString>(), std::optional<QString>()));
    EXPECT_FALSE(isSameVolume(std::optional<QString>(QStringLiteral("dev:7:0")), std::optional<QString>()));

    // Per these cases, a key whose lasting part ends with '!' does not keep file numbers, even
    // when nothing precedes the '!'. An older key or a uuid key does keep them.
    EXPECT_TRUE(keepsFileNumbers(QStringLiteral("0000abcd12345678")));
    EXPECT_TRUE(keepsFileNumbers(QStringLiteral("uuid:1234-ABCD;dev:8:17")));
    EXPECT_FALSE(keepsFileNumbers(QStringLiteral("image:/srv/fat.img!;dev:7:0")));
    EXPECT_FALSE(keepsFileNumbers(QStringLiteral("!;dev:0:52")));
}

// The same disk plugged in again on another loop device: its key still names it. FAT is keyed by
// f_fsid from its device number, which changes; ext4 by one from its UUID, which does not.
template <class Volume>
void expectTheSameVolumeOnAnotherLoopDevice(const char* kind, bool renumbers)
{
    // Mounting a real volume can be refused, for example for lack of privileges. The test then
    // prints its own skip line and returns instead of calling GTEST_SKIP, so the other kinds in
    // the same TEST still run.
    Volume volume;
    if (!volume.mounted()) {
        std::cout << "[  SKIPPED ] " << kind << ": " << volume.refusal().toStdString() << "\n";
        return;
    }
    writeAll(volume.path(QStringLiteral("shot.png")), "png");
    const auto before = readRawFileIdentity(volume.path(QStringLiteral("shot.png")));
    ASSERT_TRUE(before) << kind;
    // An empty string means the move worked; otherwise it holds the reason it failed.
    const QString moved = volume.moveToAnotherLoopDevice();
    ASSERT_TRUE(moved.isEmpty()) << kind << ": " << moved.toStdString();
    const auto after = readRawFileIdentity(volume.path(QStringLiteral("shot.png")));
    ASSERT_TRUE(after) << kind;

    // The canonical path resolves links, so the expected lasting part matches however the image
    // path was spelled.
    const QString image = QStringLiteral("image:") + QFileInfo(volume.image()).canonicalFilePath();
    // A renumbering kind gets a trailing '!', so a FAT image at /srv/fat.img yields
    // "image:/srv/fat.img!".
    EXPECT_EQ(VolumeKey::parse(after->volume).lasting, renumbers ? image + QLatin1Char('!') : image) << kind;
    EXPECT_TRUE(isSameVolume(before->volume, after->volume))
        << kind << ": " << before->volume.toStdString() << " and " << after->volume.toStdString();
    // The key must tell whether file numbers survive: true for ext4 and NTFS, false for FAT and
    // exFAT.
    EXPECT_EQ(keepsFileNumbers(after->volume), !renumbers) << kind;
}

TEST(VolumeKeyOnDisk, TheSameDiskOnAnotherLoopDeviceIsTheSameVolume)
{
    // The second argument says whether the kind renumbers: FAT and exFAT do, while ext4 and NTFS
    // through FUSE do not.
    expectTheSameVolumeOnAnotherLoopDevice<testing::FatVolume>("FAT", true);
    expectTheSameVolumeOnAnotherLoopDevice<testing::LoopVolume>("ext4", false);
    expectTheSameVolumeOnAnotherLoopDevice<testing::ExfatFuseStick>("exFAT through FUSE", true);
    expectTheSameVolumeOnAnotherLoopDevice<testing::NtfsFuseStick>("NTFS through FUSE", false);
}

// A stick pulled and another, with a file of the same name, on the node the first had: another
// volume. The first plugged in again there: the same one, its file still its own though the
// server may number it otherwise.
template <class Stick>
void expectAStickKnownByWhatItCarries(const char* kind)
{
    Stick stick;
    if (!stick.mounted()) {
        std::cout << "[  SKIPPED ] " << kind << ": " << stick.refusal().toStdString() << "\n";
        return;
    }
    // Writing first.png before shot.png means shot.png was not the first file the server met.
    // After the replug it is read first, which lets a server that numbers files as it meets them
    // give it a different number.
    writeAll(stick.path(QStringLiteral("first.png")), "png");
    writeAll(stick.path(QStringLiteral("shot.png")), "png");
    const auto before = readRawFileIdentity(stick.path(QStringLiteral("shot.png")));
    ASSERT_TRUE(before) << kind;

    const QString pulled = stick.pull();
    ASSERT_TRUE(pulled.isEmpty()) << kind << ": " << pulled.toStdString();
    const QString back = stick.plugBackIn();
    ASSERT_TRUE(back.isEmpty()) << kind << ": " << back.toStdString();
    // Met first this time: a server that numbers files as it meets them gives it another number.
    const auto again = readRawFileIdentity(stick.path(QStringLiteral("shot.png")));
    ASSERT_TRUE(again) << kind;
    EXPECT_TRUE(isSameVolume(before->volume, again->volume))
        << kind << ": " << before->volume.toStdString() << " and " << again->volume.toStdString();
    // Inode numbers are compared only when the key claims file numbers are kept, since renumbering
    // kinds may change them.
    if (keepsFileNumbers(again->volume)) {
        EXPECT_EQ(before->inode, again->inode) << kind << ": said to keep its numbers";
    }

    // An empty result means another stick is now on the same node; otherwise only this last part
    // is skipped.
    const QString other = stick.plugInAnotherStickOnTheSameNode();
    if (!other.isEmpty()) {
        std::cout << "[  SKIPPED ] " << kind << ", another stick: " << other.toStdString() << "\n";
        return;
    }
    // The other stick gets a file of the same name, so only the volume key, not the file's name,
    // can tell the two apart.
    writeAll(stick.path(QStringLiteral("shot.png")), "png");
    const auto another = readRawFileIdentity(stick.path(QStringLiteral("shot.png")));
    ASSERT_TRUE(another) << kind;
    // It must count as another volume although it sits on the node the first stick had.
    EXPECT_FALSE(isSameVolume(before->volume, another->volume))
        << kind << ": " << before->volume.toStdString() << " and " << another->volume.toStdString();
}

TEST(VolumeKeyOnDisk, AStickThroughFuseIsKnownByWhatItCarries)
{
    // Both FUSE kinds are run, the renumbering exFAT and the number-keeping NTFS.
    expectAStickKnownByWhatItCarries<testing::ExfatFuseStick>("exFAT through FUSE");
    expectAStickKnownByWhatItCarries<testing::NtfsFuseStick>("NTFS through FUSE");
}

} // namespace
} // namespace quillfern
