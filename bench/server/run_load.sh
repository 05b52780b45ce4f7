#!/usr/bin/env bash
# Load benchmark of velmora-server with velmora-bot swarms on loopback (not part of the tests).
# For each swarm size it starts a fresh server, lets the bots join and walk for a while, and
# reports, from the server's own [perf] line and the bots' stats line:
#   - server CPU per 100 ms tick, as a ratio of the tick budget (goal: under 0.25 of one core
#     at 500 bots, under 0.5 at 1000)
#   - outbound bytes per client per second (wire bytes, after range-coder compression)
#   - snapshot age at the clients (send of a state -> arrival in a snapshot), as a ratio of the
#     tick period
# Usage: bench/server/run_load.sh BIN_DIR [sizes...]   (a Release build is the one to measure)
set -euo pipefail
BIN=${1:?usage: run_load.sh BIN_DIR [sizes...]}
shift || true
SIZES=${*:-50 200 500 1000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ECO=$WORK/economy.json
cat > "$ECO" <<'JSON'
{"spots": {"banco": [[180,30,980]]}, "items": {},
 "rules": {"start_wallet": 5000, "spawn": [180, 30, 980], "spawn_radius": 3000}}
JSON
DURATION=${DURATION:-25}
PORT=${PORT:-27790}
echo "[bench] server load, ${DURATION}s per size, tick budget 100 ms"
for N in $SIZES; do
  rm -rf "$WORK/data"
  # Every bot comes from 127.0.0.1, so the per-address limits of joining (connections waiting
  # for their hello, new accounts) are raised to the swarm; every other limit stays on.
  "$BIN/velmora-server" --data "$WORK/data" --economy "$ECO" --bind 127.0.0.1 --port "$PORT" \
    --max-players 1100 --sync normal --perf-log 5 --pending-per-address 2000 \
    --accounts-per-address 2000 --accounts-per-minute 2000 ${SERVER_FLAGS:-} \
    > "$WORK/server.log" 2>&1 &
  SERVER=$!
  sleep 0.5
  # The bots spread over a square so some are out of view of others; 40 m apart keeps most
  # within 300 m, the case that fills snapshots to their 64-entry cap.
  BOT=$("$BIN/velmora-bot" --count "$N" --server 127.0.0.1:$PORT --duration "$DURATION" --stamp \
        --spread 40 --threads 4 --chat-every 20 --action-every 15 --seed "$N" | grep '^\[bot\]' || true)
  kill -INT $SERVER; wait $SERVER || true
  # The last full perf window with (nearly) all bots on, past the join burst.
  PERF=$(grep '^\[perf\]' "$WORK/server.log" |
         awk -v n="$N" '{ split($2, a, "="); if (a[2] >= 0.95 * n) last = $0 } END { print last }')
  ratio=$(sed -n 's/.*budget_ratio=\([0-9.]*\).*/\1/p' <<<"$PERF")
  tick_ms=$(sed -n 's/.*cpu_per_tick_ms=\([0-9.]*\).*/\1/p' <<<"$PERF")
  out=$(sed -n 's/.*out_bytes_per_client_s=\([0-9.]*\).*/\1/p' <<<"$PERF")
  age=$(sed -n 's/.*snap_age_ms_p50=\([0-9.]*\).*/\1/p' <<<"$BOT")
  p95=$(sed -n 's/.*snap_age_ms_p95=\([0-9]*\).*/\1/p' <<<"$BOT")
  snaps=$(sed -n 's/.*snaps_per_bot_s=\([0-9.]*\).*/\1/p' <<<"$BOT")
  awk -v n="$N" -v r="${ratio:-nan}" -v t="${tick_ms:-nan}" -v o="${out:-nan}" -v a="${age:-nan}" \
      -v p="${p95:-nan}" -v s="${snaps:-nan}" 'BEGIN {
    printf("[bench] bots=%d cpu_per_tick=%.4f of budget (%.2f ms) out_bytes_per_client_s=%s " \
           "snap_age_p50=%.2f of tick (p95 %.2f) snaps_per_bot_s=%s\n", n, r, t, o, a / 100, p / 100, s) }'
  echo "        server: $PERF"
  echo "        bots:   $BOT"
done
