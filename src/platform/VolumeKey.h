#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern {

// How a file names the volume it lies on. A key is "<lasting>;<device>", or "<device>" alone where
// nothing lasting is known (and in every key stored before lasting parts existed):
// - lasting: what survives an unplug and replug, a mount on another device node and a restart:
//   "uuid:<file system UUID>" (from /dev/disk/by-uuid), "image:<backing file>" for a volume
//   attached through a loop device, or "share:<type>:<source>" for a network mount or a FUSE
//   mount that serves no disk. A disk served through FUSE (exFAT, NTFS, FAT on a stick) is known
//   by its UUID or image as the kernel's own mounts are, never by its device node. A final "!"
//   says the file system renumbers its files at every mount (FAT, exFAT, and FUSE file systems
//   whose numbers are the FUSE library's own); "!" alone says only that.
// - device: f_fsid as 16 hex digits, or "dev:<major>:<minor>" where the file system reports none.
//   It follows the device node or the mount instance on several file systems.
struct VolumeKey {
    QString lasting;
    QString device;

    static VolumeKey parse(const QString& key);
    QString text() const { return lasting.isEmpty() ? device : lasting + QLatin1Char(';') + device; }
};

// Two keys name one volume: by their lasting parts when both have one (the renumbering mark aside),
// else by the device parts, so that a key stored before lasting parts existed still names its
// volume while it is mounted as it was.
bool isSameVolume(const QString& a, const QString& b);
bool isSameVolume(const std::optional<QString>& a, const std::optional<QString>& b);

// Whether a file's number on the volume survives a remount: not on FAT and exFAT, nor through FUSE
// where the library numbers the files.
bool keepsFileNumbers(const QString& key);

// What statx and fstatfs said of one file, for its volume's key.
struct VolumeFacts {
    unsigned major = 0;
    unsigned minor = 0;
    std::optional<std::uint64_t> mountID;
    long fileSystemType = 0;
    // The device part, as keys were before.
    QString device;
};

// The key of the volume a file lies on. Any thread; what it learns of a mount is kept while the
// mount stays (checked with one cheap look per call).
QString volumeKeyOf(const VolumeFacts& facts);

} // namespace quillfern
