#!/usr/bin/env bash
# Pushes the generated demo data onto an Android phone over USB, into the app's external files
# directory, where the game looks for map data when the launcher has not downloaded any:
#   /storage/emulated/0/Android/data/<package>/files/assets/
# The data is what scripts/run generates (build/release/bin/res/assets). Run scripts/run once on
# this machine first, plug the phone in with USB debugging on, then run this script.
#
#   tools/install_android.sh [--data DIR] [--package ID] [--serial SERIAL]
#
# adb comes from Debian's 'adb' package, or from the Android SDK when VELMORA_ADB names it.
# Exit codes: 0 pushed, 1 something is missing (one line says what), 2 bad arguments.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DATA="$ROOT/build/release/bin/res/assets"
PACKAGE="com.velmora.game"
SERIAL="${ANDROID_SERIAL:-}"
ADB_BIN="${VELMORA_ADB:-adb}"

usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}"
}
fail() {  # one clear line, then exit 1
    echo "install_android: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    case "$1" in
    --data) [ $# -ge 2 ] || { echo "install_android: --data needs a folder" >&2; exit 2; }
        DATA="$2"; shift 2 ;;
    --data=*) DATA="${1#--data=}"; shift ;;
    --package) [ $# -ge 2 ] || { echo "install_android: --package needs an id" >&2; exit 2; }
        PACKAGE="$2"; shift 2 ;;
    --package=*) PACKAGE="${1#--package=}"; shift ;;
    --serial) [ $# -ge 2 ] || { echo "install_android: --serial needs a device serial" >&2; exit 2; }
        SERIAL="$2"; shift 2 ;;
    --serial=*) SERIAL="${1#--serial=}"; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "install_android: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
# The package id becomes part of a path on the phone: letters, digits, dots and underscores only.
[[ "$PACKAGE" =~ ^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$ ]] ||
    { echo "install_android: '$PACKAGE' is not an Android package id" >&2; exit 2; }

command -v "$ADB_BIN" >/dev/null 2>&1 ||
    fail "adb is not installed: install Debian's 'adb' package (apt-get install adb)"
[ -f "$DATA/world/world.json" ] ||
    fail "no generated demo data in $DATA (world/world.json is missing): run scripts/run once"

if [ -n "$SERIAL" ]; then
    ADB=("$ADB_BIN" -s "$SERIAL")
else
    mapfile -t DEVICES < <("$ADB_BIN" devices 2>/dev/null | awk 'NR > 1 && $2 == "device" { print $1 }')
    [ ${#DEVICES[@]} -gt 0 ] ||
        fail "no Android device: plug the phone in over USB with USB debugging on and accept the prompt (adb devices lists none)"
    [ ${#DEVICES[@]} -eq 1 ] ||
        fail "${#DEVICES[@]} Android devices are connected (${DEVICES[*]}): choose one with --serial"
    ADB=("$ADB_BIN" -s "${DEVICES[0]}")
fi
[ "$("${ADB[@]}" get-state 2>/dev/null)" = "device" ] ||
    fail "the Android device ${SERIAL:-} is not ready: check the cable and the USB debugging prompt"

TARGET="/storage/emulated/0/Android/data/$PACKAGE/files/assets"
echo "install_android: pushing $(du -sh "$DATA" | cut -f1) from $DATA to $TARGET"
"${ADB[@]}" shell mkdir -p "$TARGET" || fail "cannot create $TARGET on the device"
# "DIR/." copies the folder's contents, so the probe file lands at assets/world/world.json.
"${ADB[@]}" push "$DATA/." "$TARGET" || fail "adb push to $TARGET failed"
"${ADB[@]}" shell ls "$TARGET/world/world.json" >/dev/null 2>&1 ||
    fail "the push finished but $TARGET/world/world.json is not on the device"
echo "install_android: done; start Velmora on the phone (a downloaded copy in the app's own folder wins over this one)"
