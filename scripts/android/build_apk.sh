#!/usr/bin/env bash
# Builds the client's APK with the NDK and installs it on the phone connected over USB.
#
#   scripts/android/build_apk.sh [--abi arm64-v8a] [--no-install]
#
# Run scripts/android/build_deps.sh first (once per ABI) and scripts/run once (it generates the
# interface art the APK carries). Needs ANDROID_HOME (SDK with platform 34), ANDROID_NDK_HOME,
# Gradle 8 and adb. The asset packs are not put in the APK: the launcher downloads them.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ABI="arm64-v8a" INSTALL=1
while [ $# -gt 0 ]; do
    case "$1" in
    --abi) ABI="$2"; shift 2 ;;
    --no-install) INSTALL=0; shift ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "build_apk: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
missing() { echo "build_apk: $*" >&2; exit 1; }
[ -n "${ANDROID_NDK_HOME:-}" ] || missing "no Android NDK: set ANDROID_NDK_HOME (see docs/android.md)"
[ -n "${ANDROID_HOME:-}" ] || missing "no Android SDK: set ANDROID_HOME (see docs/android.md)"
command -v gradle >/dev/null || missing "gradle is not installed (Gradle 8 is needed)"
DEPS="$ROOT/build/android-deps"
[ -f "$DEPS/$ABI/lib/libSDL2.so" ] || missing "no libraries for $ABI: run scripts/android/build_deps.sh --abi $ABI first"
RES="$ROOT/build/release/bin/res"
[ -d "$RES/ui" ] || missing "no generated interface art in $RES: run scripts/run once"

# The packaged resources, listed with a build stamp so the app unpacks them once per APK.
APKRES="$DEPS/res-apk"
rm -rf "$APKRES" && mkdir -p "$APKRES"
cp -r "$ROOT/res/shaders" "$ROOT/res/config" "$APKRES/"
cp -r "$RES/ui" "$APKRES/"
[ -d "$RES/vehicles" ] && cp -r "$RES/vehicles" "$APKRES/"
(cd "$APKRES" && { git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || date +%s; } >res_files.txt &&
    find . -type f ! -name res_files.txt | sed 's|^\./||' | sort >>res_files.txt)

(cd "$ROOT/android" && gradle --no-daemon assembleDebug -PvelmoraAbis="$ABI")
APK="$ROOT/android/app/build/outputs/apk/debug/app-debug.apk"
echo "build_apk: built $APK"
if [ "$INSTALL" = 1 ]; then
    command -v adb >/dev/null || missing "adb is not installed: apt-get install adb"
    adb install -r "$APK"
fi
