#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs: both programs,
# the launcher entry, the icon in every theme size, and that the installed programs start
# for a user with an empty home and write nothing beside their executables.
# Usage: test_install.sh BUILD_DIR
set -euo pipefail
build_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

expected=(
    bin/ziyuan-zhushou
    bin/ziyuan-cli
    share/applications/ziyuan-zhushou.desktop
    share/icons/hicolor/scalable/apps/ziyuan-zhushou.svg
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/ziyuan-zhushou.png")
done
for file in "${expected[@]}"; do
    [[ -s "$prefix/$file" ]] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/ziyuan-zhushou.png"
    # PNG width and height are big-endian words at bytes 16 and 20.
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $3*256+$4, $7*256+$8 }')
    [[ "$width" == "$size" && "$height" == "$size" ]] || fail "$png is ${width}x${height}"
done

desktop="$prefix/share/applications/ziyuan-zhushou.desktop"
grep -qx 'Name=澄岚资源助手' "$desktop" || fail "desktop entry has no Chinese name"
grep -q '^GenericName=' "$desktop" || fail "desktop entry has no generic name"
grep -qx 'Icon=ziyuan-zhushou' "$desktop" || fail "desktop entry names another icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi

# A user with nothing in the home folder yet.
home="$scratch/home"
mkdir -p "$home"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen
           QTWEBENGINE_DISABLE_SANDBOX=1 "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")

"${clean_env[@]}" "$prefix/bin/ziyuan-cli" --help >/dev/null || fail "ziyuan-cli --help"

# The window program keeps running until it is told to stop; 124 means it was still up.
status=0
"${clean_env[@]}" timeout 15 "$prefix/bin/ziyuan-zhushou" >"$scratch/gui.log" 2>&1 || status=$?
[[ "$status" == 124 ]] || { cat "$scratch/gui.log" >&2; fail "ziyuan-zhushou ended with $status"; }

left="$(ls -A "$prefix/bin" | sort | tr '\n' ' ')"
[[ "$left" == "ziyuan-cli ziyuan-zhushou " ]] || fail "files beside the executables: $left"
[[ -d "$home/.local/share/澄岚资源助手" ]] || fail "no per-user data folder was made"
echo "install layout ok"
