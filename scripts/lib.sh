# Shared by scripts/run and scripts/test: install what is missing, configure and build a preset.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${VELMORA_JOBS:-$(nproc 2>/dev/null || echo 2)}"

velmora_build() {  # velmora_build PRESET [targets...]
    local preset="$1"; shift
    "$ROOT/scripts/deps"
    cmake --preset "$preset" -S "$ROOT" >/dev/null
    cmake --build "$ROOT/build/$preset" -j "$JOBS" ${1:+--target "$@"}
}
