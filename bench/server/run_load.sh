#!/usr/bin/env bash
# Load benchmark of velmora-server with velmora-bot swarms on loopback (not part of the tests).
# For each swarm size it starts a fresh server, lets the bots join and walk for a while, and
# reports, from the server's own [perf] line and the bots' stats lines:
#   - server CPU as a share of one core, per 100 ms tick, and the longest tick
#   - outbound bytes per client per second (wire bytes, after range-coder compression)
#   - snapshots per bot per second and their age at the clients (send of a state -> arrival in a
#     snapshot), as a ratio of the tick period
#   - bots joined and dropped, and the bots' own loop lag (a lagging bot process drops its
#     connections by itself: compare it with the server's figures before blaming the server)
# Large swarms run in several bot processes (BOTS_PER_PROC each), each from its own loopback
# address, as players behind different addresses would be.
# Usage: bench/server/run_load.sh BIN_DIR [sizes...]   (a Release build is the one to measure)
# Environment: DURATION (s, default 40), RAMP (connections per bot process a second, 50),
#   CHAT_EVERY (s per bot, 0 = off, default 20),
#   ACTION_EVERY (default 15), BOTS_PER_PROC (default 512), PORT, SERVER_FLAGS, SERVER (another
#   velmora-server binary to measure, e.g. an older build), FLOODERS (players more, in a process
#   of their own, each sending global "/o" lines at the chat rate a player is allowed, 1.5 a
#   second; default 0).
set -euo pipefail
BIN=${1:?usage: run_load.sh BIN_DIR [sizes...]}
shift || true
SIZES=${*:-50 200 500 1000 2048}
SERVER_BIN=${SERVER:-$BIN/velmora-server}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ECO=$WORK/economy.json
cat > "$ECO" <<'JSON'
{"spots": {"banco": [[180,30,980]]}, "items": {},
 "rules": {"start_wallet": 5000, "spawn": [180, 30, 980], "spawn_radius": 3000}}
JSON
DURATION=${DURATION:-40}
PORT=${PORT:-27790}
CHAT_EVERY=${CHAT_EVERY:-20}
ACTION_EVERY=${ACTION_EVERY:-15}
PER_PROC=${BOTS_PER_PROC:-512}
# Connections each bot process opens per second: 2048 players arrive over 10 s or so, as after a
# restart, not all within one second.
RAMP=${RAMP:-50}
echo "[bench] server load, ${DURATION}s per size, chat every ${CHAT_EVERY}s, tick budget 100 ms"
for N in $SIZES; do
  rm -rf "$WORK/data" "$WORK"/bots.* "$WORK/flood.log"
  FLOOD=${FLOODERS:-0}
  MAX=$(( N + FLOOD > 4000 ? 4000 : (N + FLOOD < 64 ? 64 : N + FLOOD) ))
  # Each bot process creates hundreds of accounts from its address within seconds: the limits
  # on new accounts are raised to the swarm; every other limit stays at its default.
  "$SERVER_BIN" --data "$WORK/data" --economy "$ECO" --bind 127.0.0.1 --port "$PORT" \
    --max-players "$MAX" --sync normal --perf-log 5 \
    --accounts-per-address 5000 --accounts-per-minute 5000 ${SERVER_FLAGS:-} \
    > "$WORK/server.log" 2>&1 &
  SERVER_PID=$!
  sleep 0.5
  PROCS=$(( (N + PER_PROC - 1) / PER_PROC ))
  PIDS=()
  for ((k = 0; k < PROCS; k++)); do
    COUNT=$(( N / PROCS + (k < N % PROCS ? 1 : 0) ))
    # The bots spread over a square so some are out of view of others; 40 m apart keeps most
    # within 300 m, the case that fills snapshots to their 64-entry cap.
    "$BIN/velmora-bot" --count "$COUNT" --server 127.0.0.1:$PORT --from "127.0.1.$((k + 1))" \
      --duration "$DURATION" --stamp --spread 40 --threads 4 --chat-every "$CHAT_EVERY" \
      --action-every "$ACTION_EVERY" --ramp "$RAMP" --seed "$((N * 100 + k))" \
      > "$WORK/bots.$k" 2>&1 &
    PIDS+=($!)
  done
  if (( FLOOD > 0 )); then
    "$BIN/velmora-bot" --count "$FLOOD" --server 127.0.0.1:$PORT --from 127.0.2.1 \
      --duration "$DURATION" --spread 40 --chat "/o alguem quer carona pro aeroporto?" \
      --chat-every 0.667 --action-every 0 --seed "$((N * 100 + 99))" > "$WORK/flood.log" 2>&1 &
    PIDS+=($!)
  fi
  for p in "${PIDS[@]}"; do wait "$p" || true; done
  kill -INT $SERVER_PID; wait $SERVER_PID || true
  # The last full perf window with the most bots on, past the join burst (the windows after
  # it hold the bots leaving).
  PERF=$(grep '^\[perf\]' "$WORK/server.log" |
         awk '{ split($2, a, "="); if (a[2] + 0 >= most) { most = a[2] + 0; last = $0 } } END { print last }')
  field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
  ratio=$(field budget_ratio "$PERF"); tick_ms=$(field cpu_per_tick_ms "$PERF")
  tick_max=$(field tick_max_ms "$PERF"); out=$(field out_bytes_per_client_s "$PERF")
  players=$(field players "$PERF")
  # The bot processes' lines summed (counts), weighted by joined bots (rates) or at their worst.
  BOTS=$(grep -h '^\[bot\]' "$WORK"/bots.* || true)
  read -r joined dropped snaps age p95 lag99 lagmax < <(awk '
    function f(k,  i, a) { for (i = 1; i <= NF; i++) { split($i, a, "="); if (a[1] == k) return a[2] } return 0 }
    { j = f("joined"); J += j; D += f("dropped"); S += f("snaps_per_bot_s") * j; A += f("snap_age_ms_p50") * j
      if (f("snap_age_ms_p95") > P) P = f("snap_age_ms_p95"); if (f("loop_lag_ms_p99") > L) L = f("loop_lag_ms_p99")
      if (f("loop_lag_ms_max") > M) M = f("loop_lag_ms_max") }
    END { if (J == 0) J = 1; printf("%d %d %.2f %.1f %d %.1f %.1f\n", J, D, S / J, A / J, P, L, M) }' <<<"$BOTS")
  awk -v n="$N" -v r="${ratio:-nan}" -v t="${tick_ms:-nan}" -v tm="${tick_max:-nan}" \
      -v o="${out:-nan}" -v a="$age" -v p="$p95" -v s="$snaps" -v j="$joined" -v d="$dropped" \
      -v pl="${players:-0}" -v l="$lag99" -v m="$lagmax" 'BEGIN {
    printf("[bench] bots=%d joined=%d dropped=%d online=%d cpu_share=%.3f (%.2f ms a tick, max %.1f ms) " \
           "snaps_per_bot_s=%.2f snap_age_p50=%.2f of tick (p95 %.2f) out_bytes_per_client_s=%s " \
           "bot_loop_lag_ms_p99=%.1f max=%.1f\n", n, j, d, pl, r, t, tm, s, a / 100, p / 100, o, l, m) }'
  echo "        server: $PERF"
  sed 's/^/        bots:   /' <<<"$BOTS"
  if (( FLOOD > 0 )); then grep -h '^\[bot\]' "$WORK/flood.log" | sed 's/^/        flood:  /' || true; fi
done
