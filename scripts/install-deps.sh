#!/usr/bin/env bash
# Installs the Debian packages the project needs. Quick when all are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
    # The window hears the window manager's close box through X11's own library.
    libxcb1-dev
    libgtest-dev libgmock-dev
    # Copies are read back and compared by their XXH3 digests.
    libxxhash-dev
    xvfb xauth xdotool fonts-dejavu-core
    # The window test reads the running program back through the accessibility bus.
    x11-utils dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    # The dialogs stay Qt's own under a desktop's platform theme; the desktop
    # entry is checked as a desktop reads it.
    qt6-gtk-platformtheme desktop-file-utils
    # Qt's own texts (standard buttons, file dialogs) in the desktop's language;
    # its test makes a Swedish and an English locale with localedef.
    qt6-translations-l10n locales
    # The hardening tests copy onto FAT and exFAT images (no hard links), mounted
    # through FUSE where the kernel has no vfat, and as a desktop mounts a card
    # without the kernel's exfat; so does the run engine's equivalence test.
    dosfstools fusefat exfatprogs exfat-fuse
    # The case-insensitive name key is made from Unicode's data at build time.
    python3 unicode-data
    # The benchmark sets the copy beside rsync as well as cp.
    rsync
    # The power-cut test clones a card image at stopped moments with reflinks,
    # which needs the image on btrfs; it checks ext4 cards with e2fsck.
    btrfs-progs e2fsprogs
    # The lying card (tests/hardening/lying_card.py) serves a card image that
    # keeps less than it says through FUSE, from Python.
    python3-pyfuse3
    # fennotra-batch parses its command line with CLI11 (header only).
    libcli11-dev
    # The Debian package: cpack finds its library dependencies with
    # dpkg-shlibdeps; help2man makes fennotra-batch's manual page from its
    # --help. The package check validates the desktop entry and the AppStream
    # metadata, reads the manual pages, and runs Debian's lintian.
    dpkg-dev desktop-file-utils help2man appstream man-db lintian
)
# Extra groups, asked for by the scripts that need them.
for group in "$@"; do
    case "$group" in
        # Cross build of the core for Windows, run under Wine. The posix thread
        # variant of the cross compiler has the full C++ thread library.
        # makensis builds the installer, which the suite installs under Wine.
        windows) packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis) ;;
        # The fuzz target: clang with libFuzzer and the sanitizer run-times;
        # llvm-symbolizer makes the reports readable.
        fuzz) packages+=(clang-14 libclang-rt-14-dev llvm-14) ;;
        # Screenshots of the windows under Xvfb (import) and the Windows download.
        screenshots) packages+=(imagemagick) ;;
        package) packages+=(zip) ;;
        *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
