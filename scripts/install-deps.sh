#!/usr/bin/env bash
# Installs every Debian package that the build, the programs and the tests need.
# Idempotent: quiet and quick when everything is present; sudo only when not root.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config make
  clang-14 libclang-rt-14-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev libgl-dev libxcb1-dev
  qt6-translations-l10n
  libmariadb-dev mariadb-server mariadb-client
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev iproute2
  libgtest-dev libgmock-dev libbenchmark-dev
  p7zip-full librsvg2-bin
  python3 procps
  xvfb xdotool imagemagick openbox
  poppler-utils fonts-dejavu-core
  chromium
)

# Node.js with its own npm runs the page tests; Debian's packages only when those are missing
# (Debian's npm conflicts with the npm that Node.js brings).
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

here=$(cd "$(dirname "$0")" && pwd)
# The page tests' npm packages, pinned by tests/page/package-lock.json.
page_packages() {
  local dir="$here/../tests/page"
  # npm ci again only when the lock file differs from the one installed last.
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.kavox-installed-lock"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.kavox-installed-lock"
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  page_packages
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
page_packages
