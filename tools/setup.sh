# Shared by tools/run and tools/test: installs the Debian packages that are missing and builds
# the program into build/. Sourced, not run.

# What building, running and testing need on a fresh Debian 12 machine. Configuring needs
# update-desktop-database (desktop-file-utils) for the install step that refreshes the cache, and
# xgettext and msgfmt (gettext) for the translations.
KF_BUILD_PACKAGES="g++ pkg-config meson ninja-build libgtk-4-dev libsqlite3-dev libgtest-dev libgtk-4-bin desktop-file-utils libarchive-dev libxml2-dev libzstd-dev libjson-glib-dev gettext"
KF_TEST_PACKAGES="python3-xlib xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi gir1.2-atspi-2.0 xdotool imagemagick x11-utils sqlite3 appstream util-linux locales edict clang libclang-rt-14-dev mutter zenity mnemosyne zstd"

# Installed without the packages they recommend: those of mutter and zenity bring the desktop
# portals, which every GTK program of every test would then start on its session bus. Mnemosyne,
# which the cards tests drive through its Python library, would bring a whole desktop's worth.
KF_WITHOUT_RECOMMENDS="mutter zenity mnemosyne"

kf_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kf_build="$kf_root/build"
# A command prefix: runs the command under a virtual display and a private session bus of its
# own, and ends with its status (125 when the display does not start). The tests use the same.
kf_own_display=(/usr/bin/python3 "$kf_root/tests/support/kf_display.py" --)

kf_missing_packages () {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  echo "${missing[@]}"
}

kf_install_packages () {
  local missing
  missing=$(kf_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing the missing packages: $missing"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "These packages are missing and there is no sudo to install them: $missing" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  local plain=() lean=() package
  for package in $missing; do
    if [[ " $KF_WITHOUT_RECOMMENDS " == *" $package "* ]]; then lean+=("$package"); else plain+=("$package"); fi
  done
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  "${apt[@]}" update -qq \
    && { [ ${#plain[@]} -eq 0 ] || "${apt[@]}" install -y -qq "${plain[@]}" >/dev/null; } \
    && { [ ${#lean[@]} -eq 0 ] || "${apt[@]}" install -y -qq --no-install-recommends "${lean[@]}" >/dev/null; } \
    || { echo "Could not install: $missing" >&2; return 1; }
}

# The locales the tests run the program under (see tools/test).
KF_TEST_LOCALES="de_DE es_ES en_US"

# Makes the UTF-8 locales named (de_DE ...) that are missing, as root or through sudo.
kf_make_locales () {
  local name sudo=()
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo=(sudo)
  for name in "$@"; do
    locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$" && continue
    "${sudo[@]}" localedef -i "$name" -f UTF-8 "$name.UTF-8" 2>/dev/null
    if ! locale -a 2>/dev/null | grep -qi "^$name\.utf-\?8\$"; then
      echo "set-up failed: the $name.UTF-8 locale is missing and could not be made (localedef -i $name -f UTF-8 $name.UTF-8, package locales)"
      return 1
    fi
  done
}

# The reference libraries the tests compare the program with (tests/oracles, never shipped),
# installed from the npm registry exactly as package-lock.json names them. They need Node.js
# and npm; ts-fsrs declares Node.js 20 or newer, which Debian 12's own nodejs (18) is not.
kf_oracles="$kf_root/tests/oracles"
kf_install_oracles () {
  local missing=() tool
  for tool in node npm; do command -v "$tool" >/dev/null || missing+=("$tool"); done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "set-up failed: ${missing[*]} not found. The oracle tests compare the program with the npm packages" \
      "wanakana, ts-fsrs, @open-spaced-repetition/binding and anki-apkg-export, which need Node.js 20 or newer and npm on PATH." >&2
    return 1
  fi
  # ts-fsrs declares Node.js 20 or newer; Debian 12's own nodejs package is 18.
  local node_major
  node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null) || node_major=0
  if [ "${node_major:-0}" -lt 20 ]; then
    echo "set-up failed: Node.js $(node --version 2>/dev/null || echo '(unknown version)') found, but the scheduler's" \
      "oracle test needs Node.js 20 or newer (the npm package ts-fsrs declares it; Debian 12's own nodejs is 18)." \
      "Install Node.js 20 or newer, for example from nodejs.org or the NodeSource packages, ahead of it on PATH." >&2
    return 1
  fi
  # From scratch, and only when the lock changed since the last install. Not `npm ci`: it refuses
  # a lock that cannot name every platform package of @open-spaced-repetition/binding, and most
  # of those were never published at its version. `npm install --no-save` takes the versions the
  # lock names and leaves the lock as it is.
  if [ -f "$kf_oracles/node_modules/.package-lock.json" ] \
     && [ ! "$kf_oracles/package-lock.json" -nt "$kf_oracles/node_modules/.package-lock.json" ]; then
    return 0
  fi
  (cd "$kf_oracles" && rm -rf node_modules && npm install --no-save --no-audit --no-fund --loglevel=error >/dev/null) || {
    echo "set-up failed: \`npm install\` in tests/oracles could not install the test oracles from the npm registry" >&2
    return 1
  }
}

# A first start with words: the program reads ./dictionary.txt from the folder it starts in, so
# tools/run makes one there from Debian's dictionary when there is none, saying so in one line.
# An existing file is left alone; KF_NO_DICTIONARY=1 skips it.
kf_first_dictionary () {
  [ "${KF_NO_DICTIONARY:-}" = 1 ] && return 0
  [ -e dictionary.txt ] && return 0
  echo "No ./dictionary.txt here: making one from Debian's edict with tools/dictionary-from-edict (KF_NO_DICTIONARY=1 skips this)."
  if "$kf_root/tools/dictionary-from-edict" > dictionary.txt.partial 2>/dev/null; then
    mv dictionary.txt.partial dictionary.txt
  else
    rm -f dictionary.txt.partial
    echo "Could not convert Debian's dictionary (is the package edict installed?); starting without one." >&2
  fi
}

kf_build () {
  if [ ! -f "$kf_build/build.ninja" ]; then
    meson setup "$kf_build" "$kf_root" >/dev/null || return 1
  fi
  ninja -C "$kf_build" >/dev/null || ninja -C "$kf_build"
}
