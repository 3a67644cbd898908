#!/usr/bin/env bash
# One watch process (orvanta-cli watch --all) against ten simulated terminals
# punching at once: how many punches a second it stores, and how long each
# punch takes from its making on the terminal (zksim's --punch-log, with the
# time in ms) to its row (a bench-only column of attendance_read filled with
# clock_timestamp() at the insert). Writes its section of bench/RESULTS.md
# and exits 1 when a punch made is not stored.
#   bench/watch/run.sh [SECONDS] [RATES]   (default 30 s at 1000 and 3000 punches/s)
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"
SECONDS_RUN=${1:-30}
RATES=${2:-"1000 3000"}
TERMINALS=10
USERS=3000 # per terminal, distinct bio IDs on each

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON
start_throwaway_cluster orvanta-watch "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
CLI=$ORV_ROOT/build/bin/orvanta-cli
pg_psql "$PG_PORT" "$PG_PASSWORD" postgres -c "CREATE DATABASE orv_watch" >/dev/null
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_watch -f db/attendance.sql >/dev/null || die "db/attendance.sql failed"
q() { pg_psql "$PG_PORT" "$PG_PASSWORD" orv_watch -tA -c "$1"; }
q "ALTER TABLE attendance_read ADD COLUMN bench_stored timestamptz DEFAULT clock_timestamp()" >/dev/null
printf '%s\n' "$PG_PASSWORD" | "$CLI" --settings "$WORK/System_Control.ini" encipher --server 127.0.0.1 \
  --database orv_watch --port "$PG_PORT" --write >/dev/null || die "encipher failed"

declare -a SIMPIDS
stop_all() {
  [ -n "${WATCHPID:-}" ] && kill "$WATCHPID" 2>/dev/null && wait "$WATCHPID" 2>/dev/null
  WATCHPID=
  for p in "${SIMPIDS[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  SIMPIDS=()
}
trap 'status=$?; stop_all; (exit $status); stop_throwaway_cluster' EXIT INT TERM

report=$WORK/report.txt
: >"$report"
failed=0
for rate in $RATES; do
  every=$((1000 * TERMINALS / rate))
  q "TRUNCATE attendance_read; DELETE FROM zkteco_devices; DELETE FROM offices; DELETE FROM terminal_watch" >/dev/null
  rm -f "$WORK"/punches-*.csv
  for t in $(seq 1 $TERMINALS); do
    port=$(free_port)
    ids=$(seq -s, $((t * 10000 + 1)) $((t * 10000 + USERS)))
    "$ORV_ROOT/build/bin/zksim" --port "$port" --state "$WORK/zk$t.json" --reset --user-ids "$ids" \
      --punch-every "$every" --punch-log "$WORK/punches-$t.csv" >"$WORK/zk$t.out" 2>&1 &
    SIMPIDS+=($!)
    for _ in $(seq 300); do grep -q ":$port" "$WORK/zk$t.out" 2>/dev/null && break; sleep 0.1; done
    grep -q ":$port" "$WORK/zk$t.out" || die "zksim did not start: $(cat "$WORK/zk$t.out")"
    q "INSERT INTO offices(officeid, off_name) VALUES ($t, 'Terminal $t');
       INSERT INTO zkteco_devices VALUES ($t, '127.0.0.1', $port, 1)" >/dev/null
  done
  # Punches made before every terminal is watched (stored by the first
  # downloads and log reads) count as made, but are not timed.
  "$CLI" --settings "$WORK/System_Control.ini" watch --all >"$WORK/watch-$rate.log" 2>&1 &
  WATCHPID=$!
  for _ in $(seq 300); do
    [ "$(grep -c ': watching;' "$WORK/watch-$rate.log")" -ge $TERMINALS ] && break
    sleep 0.1
  done
  [ "$(grep -c ': watching;' "$WORK/watch-$rate.log")" -ge $TERMINALS ] || die "not every terminal is watched"
  watched_ms=$(date +%s%3N)
  log "rate $rate punches/s: $TERMINALS terminals, one every $every ms each, for $SECONDS_RUN s"
  sleep "$SECONDS_RUN"
  kill -USR1 "$WATCHPID"
  sleep 0.5
  for p in "${SIMPIDS[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  SIMPIDS=()
  sleep 3 # the last ones reach the database
  kill "$WATCHPID"
  wait "$WATCHPID"
  status=$?
  WATCHPID=
  q "COPY (SELECT bioid, to_char(att_date, 'YYYY-MM-DD HH24:MI:SS'),
             (extract(epoch FROM bench_stored) * 1000)::bigint FROM attendance_read) TO STDOUT WITH CSV" \
    >"$WORK/stored-$rate.csv"
  /usr/bin/python3 - "$rate" "$watched_ms" "$status" "$WORK/stored-$rate.csv" "$WORK" >>"$report" <<'PY' ||
import csv, sys
import glob, json
rate, watched, status, stored_file, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
logs = glob.glob(work + "/punches-*.csv")
# What the terminals still hold in their logs when they stopped.
on_terminal = set()
for f in glob.glob(work + "/zk*.json"):
    for p in json.load(open(f))["punches"]:
        on_terminal.add((p["user_id"], p["time"]))
stored = {}
for bioid, when, ms in csv.reader(open(stored_file)):
    stored[(bioid, when)] = int(ms)
made = {}
for f in logs:
    for row in csv.reader(open(f)):
        if len(row) == 3:
            made.setdefault((row[0], row[1]), int(row[2]))  # one row per person and second
timed = {k: ms for k, ms in made.items() if ms >= watched}
first = min(timed.values()); last = max(timed.values())
delays = sorted(stored[k] - ms for k, ms in timed.items() if k in stored)
missing = [k for k in made if k not in stored]
lost = [k for k in missing if k not in on_terminal]
span = max(1, last - first) / 1000
def pct(p): return delays[min(len(delays) - 1, int(p * len(delays)))] if delays else 0
stored_in_run = [stored[k] for k in timed if k in stored]
store_span = max(1, max(stored_in_run) - min(stored_in_run)) / 1000 if stored_in_run else 1
print(f"target {rate} punches/s: {len(timed)} made while watched in {span:.1f} s ({len(timed) / span:.0f}/s), "
      f"stored at {len(delays) / store_span:.0f}/s; of all {len(made)} made, {len(missing)} not stored "
      f"(made as the terminal stopped, still in its log), {len(lost)} lost; "
      f"watch exit {status}")
print(f"  delay from punch to row (ms): median {pct(0.5)}, 95% {pct(0.95)}, 99% {pct(0.99)}, "
      f"max {delays[-1] if delays else 0}; over 1 s: {sum(1 for d in delays if d > 1000)}")
sys.exit(1 if lost or status != "0" else 0)
PY
    failed=1
  grep -h "reconnect" "$WORK/watch-$rate.log" | sed 's/^[0-9-]* [0-9:.]* /  /' | head -n 2 >>"$report"
done
cat "$report"

cores=$(nproc)
load=$(cut -d' ' -f1 /proc/loadavg)
/usr/bin/python3 - "$ORV_ROOT/bench/RESULTS.md" "$report" "$cores" "$load" "$SECONDS_RUN" <<'PY'
import sys, datetime, re
path, report, cores, load, seconds = sys.argv[1:]
body = open(report).read().rstrip()
section = f"""<!-- watch:begin -->
## The watch service under ten terminals punching at once (bench/watch)

Run {datetime.datetime.now():%Y-%m-%d %H:%M} on {cores} cores (load average {load} at the end). Ten zksim
terminals (3,000 users each, distinct bio IDs) punch at the target rate together for {seconds} s;
one `orvanta-cli watch --all` stores the punches (one line of log each, to a file). The delay is
from the punch's making in the simulator (`--punch-log`) to its row's insert
(`clock_timestamp()` in a bench-only column), both on this machine's clock; a person's two
punches in one second are one row, timed from the first. Past about 2,400 punches a second
the ten simulators (on the same two cores) make fewer than asked: the rate that counts is the
one made. The status lines are SIGUSR1's (two of ten shown).

```
{body}
```

Repeat: `bench/watch/run.sh [SECONDS] [RATES]` (exit status 1 when a punch made is not stored).
<!-- watch:end -->"""
text = open(path).read()
if "<!-- watch:begin -->" in text:
    text = re.sub(r"<!-- watch:begin -->.*?<!-- watch:end -->", lambda m: section, text, flags=re.S)
else:
    text = text.rstrip() + "\n\n" + section + "\n"
open(path, "w").write(text)
PY
exit $failed
