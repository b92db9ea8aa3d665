#!/usr/bin/env bash
# Builds the program if needed, then opens every window and dialog once under a virtual
# X server and saves two PNGs per window into the given folder: at its default size and,
# ending in "-min", at its minimum size.
# Usage: scripts/screenshots.sh OUTPUT_FOLDER
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: $0 OUTPUT_FOLDER" >&2
    exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ZIYUAN_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh"
cmake --build "$build_dir" -j2 --target screenshot-driver fakesite
output="$(mkdir -p "$1" && cd "$1" && pwd)"
# The browser's sandbox cannot run as root; the program turns it off itself then.
export ZIYUAN_FAKESITE="$build_dir/tests/fakesite/fakesite"
# A window manager draws the title bars, so that cut titles show in the pictures too.
exec xvfb-run -a -s "-screen 0 1280x900x24" sh -c \
    'openbox >/dev/null 2>&1 & sleep 1; exec "$0" "$1"' \
    "$build_dir/tests/screenshot-driver" "$output"
