#!/usr/bin/env bash
# Download benchmarks; both write their sections of bench/RESULTS.md.
#  1. bench_download: the download inside one process (punches per second,
#     database round trips).
#  2. Side by side, as whole processes on the same simulator: `orvanta-cli
#     download` (connect, lock, read, store, clear, set the clock, unlock)
#     against node-zklib's bare read of the same log (connect, read,
#     disconnect), in alternating pairs, with wall time and peak memory from
#     /usr/bin/time. Before each download the simulator gets its log again and
#     the punches are deleted from the database (not timed).
#   bench/download/run.sh [PAIRS]      (default 5 pairs per log size)
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"
PAIRS=${1:-5}

ensure_packages time
export ORV_NPM_CACHE=${ORV_NPM_CACHE:-$HOME/.cache/orvanta/npm}
ensure_npm_client "$ORV_NPM_CACHE"
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON

start_throwaway_cluster orvanta-bench "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"

log "benchmark: attendance download in one process"
"$ORV_ROOT/build/bench/bench_download" "$ORV_ROOT/bench/RESULTS.md" || die "bench_download failed"

log "benchmark: orvanta-cli download against node-zklib's bare read"
pg_psql "$PG_PORT" "$PG_PASSWORD" postgres -c "CREATE DATABASE orv_bench"
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_bench -f db/attendance.sql >/dev/null
ZPORT=$(free_port)
SIMPID=
start_sim() { # start_sim PUNCHES: a terminal on $ZPORT holding that many punches (20 ms chunk pause)
  "$ORV_ROOT/build/bin/zksim" --port "$ZPORT" --state "$WORK/zk.json" --reset --punches "$1" --users 250 \
    --month 2024-03 >"$WORK/zk.out" 2>&1 &
  SIMPID=$!
  for _ in $(seq 300); do grep -q ":$ZPORT" "$WORK/zk.out" 2>/dev/null && return 0; sleep 0.1; done
  die "zksim did not start: $(cat "$WORK/zk.out")"
}
stop_sim() { [ -n "$SIMPID" ] && kill "$SIMPID" 2>/dev/null && wait "$SIMPID" 2>/dev/null; SIMPID=; }
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_bench -c "INSERT INTO offices(officeid, off_name) VALUES (1, 'Bench');
  INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', $ZPORT, 1)" >/dev/null
printf '%s\n' "$PG_PASSWORD" | "$ORV_ROOT/build/bin/orvanta-cli" --settings "$WORK/System_Control.ini" encipher \
  --server 127.0.0.1 --database orv_bench --port "$PG_PORT" --write >/dev/null || die "encipher failed"
export NODE_PATH=$ORV_NPM_CACHE/node_modules
TIMES=$WORK/times.tsv
: >"$TIMES"
for n in 10000 100000 200000; do
  for pair in $(seq "$PAIRS"); do
    stop_sim
    pg_psql "$PG_PORT" "$PG_PASSWORD" orv_bench -c "TRUNCATE attendance_read" >/dev/null
    start_sim "$n"
    /usr/bin/time -o "$WORK/t" -f "%e %M" "$ORV_ROOT/build/bin/orvanta-cli" --settings "$WORK/System_Control.ini" \
      download --office Bench >"$WORK/cli.out" 2>&1 || die "orvanta-cli download failed: $(tail -3 "$WORK/cli.out")"
    grep -q "Read $n, stored $n," "$WORK/cli.out" || die "the download did not store $n punches: $(tail -2 "$WORK/cli.out")"
    printf 'cli\t%s\t%s\t%s\n' "$n" "$pair" "$(cat "$WORK/t")" >>"$TIMES"
    stop_sim
    start_sim "$n"
    /usr/bin/time -o "$WORK/t" -f "%e %M" node "$ORV_ROOT/bench/download/bare_read.js" "$ZPORT" >"$WORK/node.out" 2>&1 ||
      die "node-zklib failed: $(cat "$WORK/node.out")"
    [ "$(tail -1 "$WORK/node.out")" = "$n" ] || die "node-zklib read $(tail -1 "$WORK/node.out") punches, not $n"
    printf 'node\t%s\t%s\t%s\n' "$n" "$pair" "$(cat "$WORK/t")" >>"$TIMES"
    printf '  %s punches, pair %s done\n' "$n" "$pair"
  done
done
stop_sim

/usr/bin/python3 - "$TIMES" "$ORV_ROOT/bench/RESULTS.md" "$PAIRS" <<'PY'
import statistics, sys, datetime, platform, os
times, results, pairs = sys.argv[1], sys.argv[2], sys.argv[3]
rows = {}
for line in open(times):
    who, n, pair, wall, kb = line.split()
    rows.setdefault((who, int(n)), {})[int(pair)] = (float(wall), int(kb))
cpu = next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')), 'unknown CPU')
lines = ["## Download side by side with node-zklib (bench/download)", "",
         f"Run {datetime.datetime.now():%Y-%m-%d %H:%M} on {cpu}, {os.cpu_count()} cores. "
         f"{pairs} alternating pairs per log size; each figure a whole process: wall time and peak resident "
         "memory from /usr/bin/time. The simulator (zksim, 20 ms pause between the packets of a bulk chunk, "
         "as the demo's) holds the log; `orvanta-cli download --office Bench` does the whole road (database "
         "connection, terminal lock, read, store, clear, clock, unlock) into a PostgreSQL 15 database; "
         "node-zklib 1.3.0 only connects, reads and disconnects (`bench/download/bare_read.js`).", "",
         "| punches | orvanta-cli download, median (s) | node-zklib bare read, median (s) | ratio download/read, median of pairs (min-max) | orvanta-cli peak memory (MB) | node-zklib peak memory (MB) |",
         "|---:|---:|---:|---:|---:|---:|"]
for n in sorted({k[1] for k in rows}):
    a, b = rows[('cli', n)], rows[('node', n)]
    ratios = [a[p][0] / b[p][0] for p in a if p in b]
    lines.append(f"| {n} | {statistics.median(v[0] for v in a.values()):.2f} | {statistics.median(v[0] for v in b.values()):.2f} | "
                 f"{statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f}) | "
                 f"{max(v[1] for v in a.values()) / 1024:.0f} | {max(v[1] for v in b.values()) / 1024:.0f} |")
lines += ["", "Target: the download of 100,000 punches takes no longer than node-zklib's bare read of them "
          "(ratio at most 1.00), with memory flat in the log size.", "Repeat: `bench/download/run.sh [PAIRS]`.", ""]
section = "\n".join(lines)
begin, end = "<!-- download-side-by-side:begin -->", "<!-- download-side-by-side:end -->"
text = open(results).read() if os.path.exists(results) else "# Benchmark results\n\n"
block = begin + "\n" + section + end
if begin in text and end in text:
    text = text[:text.index(begin)] + block + text[text.index(end) + len(end):]
else:
    text = text.rstrip("\n") + "\n\n" + block + "\n"
open(results, "w").write(text)
print(section)
PY
