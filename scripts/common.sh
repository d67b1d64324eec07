#!/usr/bin/env bash
# Shared by scripts/run, scripts/test and the scripts/try-* programs: one package list, one install
# step, one configure-and-build step.
set -euo pipefail

QF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

QF_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-qpa-plugins qt6-tools-dev qt6-l10n-tools qt6-svg-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev libomp-16-dev
  dbus-daemon desktop-file-utils attr
  libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb-xtest0-dev libxcb-shape0-dev xvfb
  libpng-dev libjpeg-dev libtesseract-dev tesseract-ocr-eng fonts-dejavu-core libcurl4-openssl-dev
  tesseract-ocr
  libssl-dev
  libicu-dev
  openbox xdotool xdg-utils trayer xcompmgr python3-xlib
  exfatprogs exfat-fuse ntfs-3g
  sshfs openssh-sftp-server
)

# Only the tests need these: the desktop portal and its GTK file chooser, whose dialog the tests drive
# on their own X server and session bus. The run command installs the program's list alone.
QF_TEST_PACKAGES=(
  xdg-desktop-portal xdg-desktop-portal-gtk
)

# qf_install_packages [extra packages...]: installs whatever of QF_PACKAGES and the extra packages
# is missing.
qf_install_packages() {
  local missing=()
  local p
  for p in "${QF_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# qf_build <build-dir> [extra cmake args...]: configures and builds everything, or only the target
# QF_BUILD_TARGET names.
qf_build() {
  local dir=$1
  shift
  # Qt's automoc can keep stale output in a build folder when source files are added or removed;
  # a changed file list clears the generated moc folders so they are made again.
  local listing
  listing=$(cd "$QF_ROOT" && find src tests bench fuzz resources -type f | LC_ALL=C sort | sha256sum | cut -d' ' -f1)
  if [ -d "$dir" ] && [ "$(cat "$dir/.qf-sources" 2>/dev/null)" != "$listing" ]; then
    find "$dir" -type d -name '*_autogen' -prune -exec rm -rf {} +
  fi
  # ccache keeps rebuilds of clean clones and other work trees short; paths below the tree are
  # hashed relative to it.
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="$QF_ROOT" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # A whole build is mostly the parsing of the same Qt and standard headers over again: sources are
  # compiled in batches (a unity build), which a two-core machine needs to stay inside its time.
  # Debug information costs compile and link time that a test run never uses: these builds go
  # without it, and the sanitizer folders keep only line tables, for their reports' stack traces.
  local flags=(-DCMAKE_UNITY_BUILD=ON)
  if [[ " $* " == *" -DQUILLFERN_SANITIZE="* ]]; then
    flags+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG"
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG")
  else
    flags+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
  fi
  cmake -S "$QF_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLFERN_WERROR=ON \
    "${launcher[@]}" "${flags[@]}" "$@"
  cmake --build "$dir" --parallel "$(nproc)" ${QF_BUILD_TARGET:+--target "$QF_BUILD_TARGET"}
  echo "$listing" > "$dir/.qf-sources"
}

# qf_build_unreachable_feed_program: builds quillfern alone in build-keyed/ with a test update key and
# a feed on a local port nothing listens on, and exports its path as QUILLFERN_UNREACHABLE_FEED_PROGRAM
# for the update checks' end-to-end test. The key pair is made once with OpenSSL; only its public half
# is kept, in the build folder (the private half is never needed: no feed is ever signed for it).
qf_build_unreachable_feed_program() {
  local dir="$QF_ROOT/build-keyed"
  local public_key="$dir/test-update-public-key"
  mkdir -p "$dir"
  if [ ! -s "$public_key" ]; then
    local private_key
    private_key=$(mktemp)
    if openssl genpkey -algorithm ed25519 -out "$private_key" &&
      "$QF_ROOT/scripts/sign-update-feed" --public-key "$private_key" > "$public_key.new"; then
      rm -f "$private_key"
      mv "$public_key.new" "$public_key"
    else
      rm -f "$private_key" "$public_key.new"
      echo "Could not make a test update key" >&2
      return 1
    fi
  fi
  QF_BUILD_TARGET=quillfern qf_build "$dir" \
    -DQUILLFERN_UPDATE_FEED_URL=https://127.0.0.1:9/quillfern/feed.json \
    -DQUILLFERN_UPDATE_PUBLIC_KEY="$(cat "$public_key")"
  export QUILLFERN_UNREACHABLE_FEED_PROGRAM="$dir/src/app/quillfern"
}

# qf_try_end_to_end <gtest filter> <grab name>...: builds, runs the shell's end-to-end tests that the
# filter names (each on an X server of its own), and says where their screen grabs are.
qf_try_end_to_end() {
  local filter=$1
  shift
  qf_install_packages
  qf_build "$QF_ROOT/build"
  local status=0
  (cd "$QF_ROOT/build" && QT_QPA_PLATFORM=offscreen ./tests/app_tests --gtest_filter="$filter") || status=$?
  local name
  echo "Screen grabs:"
  for name in "$@"; do
    echo "  $QF_ROOT/build/artifacts/app/$name.png"
  done
  return $status
}

# qf_start_window_manager FOLDER: starts openbox on $DISPLAY, adds it to the caller's `pids`, and
# returns once it has finished starting (it runs a start-up command of ours then, which writes into a
# pipe in FOLDER); 1 if that did not come within a minute. Its check window shows on the root earlier
# than that: a window mapped in between is managed but never focused.
qf_start_window_manager() {
  local ready="$1/window-manager-ready" fd line=
  rm -f "$ready"
  mkfifo "$ready"
  # Read and write: opening does not wait for the writer, and the read waits for the line.
  exec {fd}<>"$ready"
  openbox --sm-disable --startup "sh -c 'echo ready > \"\$0\"' '$ready'" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 60 -u "$fd" line || true
  exec {fd}<&-
  [ "$line" = ready ]
}
