#!/usr/bin/env bash
# Installs every Debian package the project needs (only when one is missing) and builds
# the program into build/. Safe to run again: it only does what is not yet done.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZIYUAN_BUILD_DIR:-$here/build}"

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-multimedia-dev libqt6opengl6-dev
    libgl-dev libgumbo-dev libcurl4-openssl-dev libzip-dev libpugixml-dev zlib1g-dev libbrotli-dev libqt6sql6-sqlite
    libreoffice-writer-nogui python3-uno
    fonts-noto-cjk qt6-translations-l10n fcitx5-frontend-qt6
    tinyproxy curl aria2 nginx linux-perf openssl ca-certificates time
    xvfb imagemagick x11-utils desktop-file-utils openbox xdotool
)

missing=()
for package in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
    sudo_cmd=()
    [[ "$(id -u)" -eq 0 ]] || sudo_cmd=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ ! -f "$build_dir/build.ninja" ]]; then
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIYUAN_WERROR=ON
fi
cmake --build "$build_dir" -j2
