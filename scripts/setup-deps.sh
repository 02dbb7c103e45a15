#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Skips apt-get entirely when every package is already installed.
set -euo pipefail

PKGS=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev ccache pkg-config
  qt6-base-dev qt6-svg-dev qt6-serialport-dev libqt6sql6-odbc libqt6sql6-sqlite
  unixodbc unixodbc-dev libsqliteodbc libcrypt-dev dbus-daemon
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei poppler-utils locales
  xvfb xdotool x11-apps adwaita-icon-theme
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "Packages are missing and this is not root: run as root or install them first." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The inspection result database and its tests connect through the driver
# named "SQLite3"; the package registers it, but a system whose driver list
# was reset lacks it.
if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "The ODBC driver SQLite3 is not registered: run as root (odbcinst -i -d -f /usr/share/sqliteodbc/unixodbc.ini)." >&2
    exit 1
  fi
  odbcinst -i -d -f /usr/share/sqliteodbc/unixodbc.ini
fi
