#!/usr/bin/env bash
# Installs every Debian package and npm package the project needs. Does nothing when all is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libfmt-dev libicu-dev libxml2-dev libxml2-utils
  libminizip-dev zlib1g-dev libbrotli-dev libcurl4-openssl-dev libssl-dev libasio-dev liblua5.4-dev
  libgtest-dev libgmock-dev libbenchmark-dev lua5.4 gpsbabel python3-geojson clang clang-format libclang-rt-14-dev
  pigz
  nodejs
  webkit2gtk-driver xvfb xauth openbox xdotool chromium dbus-x11 at-spi2-core
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Turkish locale: tests check that text handling does not depend on the process locale.
if ! locale -a 2>/dev/null | grep -qi '^tr_TR\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i tr_TR -c -f UTF-8 tr_TR.UTF-8 || true
fi

if [ -f "$here/ui/package-lock.json" ]; then
  stamp="$here/ui/node_modules/.trevanto-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$here/ui/package-lock.json" "$stamp"; then
    (cd "$here/ui" && npm ci --no-audit --no-fund)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi

# The end-to-end tests' WebDriver client.
if [ -f "$here/tests/e2e/package-lock.json" ]; then
  stamp="$here/tests/e2e/node_modules/.trevanto-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$here/tests/e2e/package-lock.json" "$stamp"; then
    (cd "$here/tests/e2e" && npm ci --no-audit --no-fund)
    cp "$here/tests/e2e/package-lock.json" "$stamp"
  fi
fi
