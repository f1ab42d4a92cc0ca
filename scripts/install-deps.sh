#!/usr/bin/env bash
# Installs every Debian package that the build, the programs and the tests need.
# Idempotent: quiet and quick when everything is present; sudo only when not root.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config make
  clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev libgl-dev
  qt6-translations-l10n
  libmariadb-dev mariadb-server mariadb-client
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev iproute2
  libgtest-dev libgmock-dev libbenchmark-dev
  p7zip-full librsvg2-bin
  python3 procps
  xvfb xdotool imagemagick
  poppler-utils fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
