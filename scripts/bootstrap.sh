#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  # toolchain; lld links for a third of the default linker's time (cmake/NuvekModule.cmake)
  g++ cmake ninja-build pkg-config lld
  # second compiler, libFuzzer and the sanitizers' runtimes and symbolizer (scripts/fuzz.sh, scripts/sanitize.sh)
  clang libclang-rt-14-dev llvm
  # Qt and friends
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev qcoro-qt6-dev qtkeychain-qt6-dev
  libsqlite3-dev sqlite3 libssl-dev
  # event sounds (the end-of-session sound) through the freedesktop sound theme
  libcanberra-dev
  # locale-ordered dates from a set of fields (the screen-time and calendar cards)
  libicu-dev
  # covers decoded a row at a time (libpng, and libjpeg loaded when first needed)
  libpng-dev libjpeg62-turbo-dev
  # X11 pieces the notch panel talks to directly
  libxcb1-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-ewmh-dev libxcb-icccm4-dev libx11-dev libx11-xcb-dev libxtst-dev
  # idle time, display power and the return from idle for the activity monitor
  libxcb-screensaver0-dev libxcb-dpms0-dev libxcb-sync-dev
  # Wayland sessions: the compositor's idle time and window list (client library, the scanner and
  # the protocol descriptions); compositors for the tests (weston with XWayland, sway, KWin), Qt's
  # Wayland platform for the tests' clients, and X-Resource to see which processes use XWayland
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
  weston xwayland sway kwin-wayland qt6-wayland libxcb-res0-dev
  # the dictation hot key (every key of the session through RECORD)
  libxcb-record0-dev
  # fonts
  fonts-inter fonts-material-design-icons-iconfont
  # registering the desktop entry and the sign-in redirect scheme (scripts/run.sh)
  desktop-file-utils xdg-utils
  # test environment
  xvfb xauth dbus dbus-x11 openbox x11-utils xdotool gnome-keyring libsecret-tools tint2
  # the accessibility bus, through which the two-instance test presses the settings window's buttons
  at-spi2-core
  # the microphone watch of call control (libpulse), and its tests: a sound server, a recording
  # client, and the browser the end-to-end test drives with the companion extension
  libpulse-dev pulseaudio pulseaudio-utils chromium
  # benchmarks
  libbenchmark-dev polybar python3-xlib
  # a real MPRIS player for the now-playing tests
  mpv mpv-mpris
  # the media adapter's D-Bus connection (sd-bus)
  libsystemd-dev
  # the audio route through libpulse; a real server with null devices for its tests
  libpulse-dev pulseaudio pulseaudio-utils
  # BlueZ stand-in for the Bluetooth device tests
  python3-dbusmock
  # dictation: microphone capture (QtMultimedia) resampled by libsoxr, the model download's
  # unpacking (libarchive), the on-device recogniser with its US English model, and speech for
  # the recorder test
  qt6-multimedia-dev libsoxr-dev libarchive-dev libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us espeak-ng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
