#pragma once

// What the volume fixtures (LoopVolume, FuseStickVolume, SshfsVolume, FatVolume, ScopedMount's tmpfs)
// leave nowhere, however a test ends. Each keeps its image and mount point in a folder named after
// the test program and the process that made it (its pid and start time), and names its tmpfs so;
// each unmounts in its destructor, lazily when the volume is busy. A test program that ends without
// its destructors (killed at a timeout, a crash) leaves its mounts, and the next run of the same
// program sweeps them: the mounts and loop devices of such folders whose process no longer runs,
// then the folders. A mount of the machine, or of a test that still runs, is never touched.

#include <QString>

namespace quillfern::testing {

// The template of a volume fixture's folder (for QTemporaryDir), in the temporary folder, tagged with
// the test program and this process.
QString testVolumeFolderTemplate();
// The source name of a tmpfs a fixture mounts, tagged the same way.
QString testVolumeSourceName();
// Unmounts `mountPoint`, lazily (detached from the tree at once, released once nothing uses it)
// when it is busy. Empty when it is unmounted, else why not.
QString unmountTestVolume(const QString& mountPoint);
// Unmounts and detaches what earlier runs of this test program left, and removes their folders.
// Does nothing without root. Called once at the start of every test program.
void sweepLeftoverTestVolumes();

} // namespace quillfern::testing
