#!/usr/bin/env bash
# Installs the Debian packages a script needs. Idempotent: when everything is present it only
# checks (one query) and returns.
# Usage: scripts/bootstrap.sh [run|test|fuzz|sanitize]   (default: test)
#   run       building the program and running it on a desktop (scripts/run.sh)
#   test      that, dictation's desktop ports, and what the tests build and start: window
#             managers, compositors, a tray, a sound server, a keyring, a browser, a media
#             player, the benchmark library (scripts/test.sh)
#   fuzz      building the program's libraries and dictation's ports with clang, libFuzzer and
#             the sanitizers (scripts/fuzz.sh)
#   sanitize  the tests' packages and the sanitizers' (scripts/sanitize.sh)
set -euo pipefail

# Building and running. A desktop brings its own session bus, sound server, keyring, browser and
# compositor; only the libraries to talk to them are needed.
run_packages=(
  # toolchain; lld links for a third of the default linker's time (cmake/NuvekModule.cmake)
  g++ cmake ninja-build pkg-config lld
  # Qt and friends; the X11 platform plugin the program runs on
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev qcoro-qt6-dev qtkeychain-qt6-dev
  libsqlite3-dev libssl-dev
  # event sounds (the end-of-session sound) through the freedesktop sound theme
  libcanberra-dev
  # locale-ordered dates from a set of fields (the screen-time and calendar cards)
  libicu-dev
  # covers decoded a row at a time (libpng, and libjpeg loaded when first needed)
  libpng-dev libjpeg62-turbo-dev
  # X11 pieces the notch panel talks to directly
  libxcb1-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-xfixes0-dev libxcb-ewmh-dev libxcb-icccm4-dev libx11-dev libx11-xcb-dev libxtst-dev
  # idle time, display power and the return from idle for the activity monitor
  libxcb-screensaver0-dev libxcb-dpms0-dev libxcb-sync-dev
  # Wayland sessions: the compositor's idle time and window list (client library, the scanner and
  # the protocol descriptions)
  libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
  # fonts
  fonts-inter fonts-material-design-icons-iconfont
  # registering the desktop entry and the sign-in redirect scheme (scripts/run.sh), opening links
  desktop-file-utils xdg-utils
  # the audio route and the microphone watch of call control
  libpulse-dev
  # the desktop's default browser as GIO finds it (headers; libgio is loaded when first asked)
  libglib2.0-dev
  # the media adapter's D-Bus connection (sd-bus)
  libsystemd-dev
)

# Dictation's desktop ports, which the program does not link: only the tests and the fuzz
# targets build them (NUVEK_BUILD_DICTATION). The hot key (every key of the session through
# RECORD) and paste delivery (XTest), microphone capture (QtMultimedia) resampled by libsoxr,
# the model download's unpacking (libarchive) and the on-device recogniser.
dictation_packages=(
  libxcb-record0-dev libxcb-xtest0-dev qt6-multimedia-dev libsoxr-dev libarchive-dev libpocketsphinx-dev libsphinxbase-dev
)

# What the tests start on their private bus and display, and the benchmarks' library.
test_packages=(
  # a virtual display, a session bus, a window manager, a tray, a keyring, X tools
  xvfb xauth dbus dbus-x11 openbox x11-utils xdotool gnome-keyring libsecret-tools tint2 sqlite3
  # a password manager serving the Secret Service, and its command line to make its databases
  keepassxc
  # X-Resource, with which a test sees which processes use XWayland (the tests' XTest clients
  # build on dictation's libxcb-xtest0-dev)
  libxcb-res0-dev
  # compositors with XWayland, and Qt's Wayland platform for the tests' clients
  weston xwayland sway kwin-wayland qt6-wayland
  # the accessibility bus, through which the two-instance test presses the settings window's buttons
  at-spi2-core
  # a sound server with null devices, a recording client, and the browser the end-to-end test
  # drives with the companion extension
  pulseaudio pulseaudio-utils chromium
  # benchmarks
  libbenchmark-dev polybar python3-xlib
  # a real MPRIS player for the now-playing tests
  mpv mpv-mpris
  # BlueZ and logind stand-ins; python-dbus and GLib's bindings (its dependencies) for the keyring
  # stand-ins
  python3-dbusmock
  # the recogniser's US English model, and speech for the recorder test
  pocketsphinx-en-us espeak-ng
  # a small ext2 disk on a loop device, cut short, for a file that fails past its first block
  e2fsprogs
)

# The second compiler, libFuzzer, the sanitizers' runtimes and symbolizer.
sanitizer_packages=(clang libclang-rt-14-dev llvm)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${dictation_packages[@]}" "${test_packages[@]}") ;;
  fuzz) packages=("${run_packages[@]}" "${dictation_packages[@]}" "${sanitizer_packages[@]}") ;;
  sanitize) packages=("${run_packages[@]}" "${dictation_packages[@]}" "${test_packages[@]}" "${sanitizer_packages[@]}") ;;
  *) echo "usage: $0 [run|test|fuzz|sanitize]" >&2; exit 2 ;;
esac

# One query for all of them: each installed package prints its name once.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null \
  | awk '$1 == "ii" { print $2 }' || true)
missing=()
for p in "${packages[@]}"; do
  case $'\n'"$installed"$'\n' in
    *$'\n'"$p"$'\n'*) ;;
    *) missing+=("$p") ;;
  esac
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
