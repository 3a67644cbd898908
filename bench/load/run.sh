#!/usr/bin/env bash
# Ten orvanta-cli processes at once against one server: two workstations on
# each of two terminals downloading, three generating and three printing
# overlapping months. Prints the exit statuses and the counts that show that
# nothing deadlocked, no punch was stored twice and no DTR row was lost, and
# exits 1 when any of that does not hold.
#   bench/load/run.sh [ROUNDS]     (default 3 rounds of the ten)
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
cd "$ORV_ROOT"
ROUNDS=${1:-3}
EMPLOYEES=100 # 50 on each terminal
PUNCHES=4000  # per terminal and round

ensure_packages
build_tree "$ORV_ROOT/build" -DORVANTA_BUILD_TESTS=ON
start_throwaway_cluster orvanta-load "-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
CLI=$ORV_ROOT/build/bin/orvanta-cli
pg_psql "$PG_PORT" "$PG_PASSWORD" postgres -c "CREATE DATABASE orv_load" >/dev/null
pg_psql "$PG_PORT" "$PG_PASSWORD" orv_load -f db/attendance.sql >/dev/null || die "db/attendance.sql failed"
q() { pg_psql "$PG_PORT" "$PG_PASSWORD" orv_load -tA -c "$1"; }
printf '%s\n' "$PG_PASSWORD" | "$CLI" --settings "$WORK/System_Control.ini" encipher --server 127.0.0.1 \
  --database orv_load --port "$PG_PORT" --write >/dev/null || die "encipher failed"

# Two terminals: Accounting's people have bio IDs 1..50, Budget's 51..100.
declare -A PORT SIMPID
sims=()
for office in Accounting Budget; do PORT[$office]=$(free_port); done
q "INSERT INTO offices(officeid, off_name, off_short) VALUES (1, 'Accounting', 'ACC'), (2, 'Budget', 'BUD');
   INSERT INTO zkteco_devices VALUES (1, '127.0.0.1', ${PORT[Accounting]}, 1), (2, '127.0.0.1', ${PORT[Budget]}, 1);
   INSERT INTO bioemp_profile(employeeid, bioid, lname, fname, officeid)
   SELECT 5000 + e, e::text, 'Load' || e, 'Person', CASE WHEN e <= 50 THEN 1 ELSE 2 END
   FROM generate_series(1, $EMPLOYEES) e" >/dev/null
start_sim() { # start_sim OFFICE FIRST_ID MONTH: a terminal holding PUNCHES punches of that month
  local office=$1 first=$2 month=$3 ids
  ids=$(seq -s, "$first" $((first + 49)))
  "$ORV_ROOT/build/bin/zksim" --port "${PORT[$office]}" --state "$WORK/$office.json" --reset \
    --punches "$PUNCHES" --user-ids "$ids" --month "$month" >"$WORK/$office.out" 2>&1 &
  SIMPID[$office]=$!
  for _ in $(seq 300); do grep -q ":${PORT[$office]}" "$WORK/$office.out" 2>/dev/null && return 0; sleep 0.1; done
  die "zksim did not start: $(cat "$WORK/$office.out")"
}
stop_sims() { for o in "${!SIMPID[@]}"; do kill "${SIMPID[$o]}" 2>/dev/null; wait "${SIMPID[$o]}" 2>/dev/null; done; }
trap 'stop_sims; stop_throwaway_cluster' EXIT

# A month generated before the load, so every report has pages from the start.
q "INSERT INTO attendance_read(bioid, att_date, check_mode, verify_mode)
   SELECT e, d + time '08:01', 'check-in', 'finger' FROM generate_series(1, $EMPLOYEES) e,
   generate_series(date '2024-01-01', date '2024-01-31', interval '1 day') d" >/dev/null
"$CLI" --settings "$WORK/System_Control.ini" generate --month 2024-01 --all >/dev/null || die "the first generation failed"

months=(2024-02 2024-03 2024-04 2024-05 2024-06 2024-07)
failed=0
expected=$(q "SELECT count(*) FROM attendance_read")
for round in $(seq "$ROUNDS"); do
  month=${months[$(((round - 1) % ${#months[@]}))]}
  start_sim Accounting 1 "$month"
  start_sim Budget 51 "$month"
  expected=$((expected + 2 * PUNCHES))
  pids=()
  names=()
  run() { # run NAME ARGS...: one orvanta-cli in the background
    names+=("$1")
    shift
    "$CLI" --settings "$WORK/System_Control.ini" "$@" >"$WORK/out.${#names[@]}" 2>&1 &
    pids+=($!)
  }
  run "download Accounting (1)" download --office Accounting
  run "download Accounting (2)" download --office Accounting
  run "download Budget (1)" download --office Budget
  run "download Budget (2)" download --office Budget
  run "generate $month --all" generate --month "$month" --all
  run "generate 2024-01 --all" generate --month 2024-01 --all
  run "generate $month Budget" generate --month "$month" --office Budget
  run "report 2024-01 --all" report --month 2024-01 --all --pdf "$WORK/all-$round.pdf"
  run "report 2024-01 Accounting" report --month 2024-01 --office Accounting --pdf "$WORK/acc-$round.pdf"
  run "report 2024-01 Budget first half" report --month 2024-01 --office Budget --mode first --pdf "$WORK/bud-$round.pdf"
  printf '\nround %s (%s):\n' "$round" "$month"
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    status=$?
    summary=$(grep -hoE '^Read [0-9]+, stored [0-9]+, already present [0-9]+|^Generated .* days|^Wrote [0-9]+ pages?' \
      "$WORK/out.$((i + 1))" | head -1)
    printf '  %-36s exit %s  %s\n' "${names[$i]}" "$status" "$summary"
    if [ "$status" -ne 0 ]; then
      failed=1
      sed 's/^/      /' "$WORK/out.$((i + 1))" | tail -5
    fi
  done
  # The month's generation again after the downloads, so every punch is in it.
  "$CLI" --settings "$WORK/System_Control.ini" generate --month "$month" --all >/dev/null 2>&1 || failed=1
  stop_sims
  for o in Accounting Budget; do
    left=$(/usr/bin/python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["punches"]))' "$WORK/$o.json")
    [ "$left" = 0 ] || { printf '  %s terminal still holds %s punches\n' "$o" "$left"; failed=1; }
  done
done

punches=$(q "SELECT count(*) FROM attendance_read")
distinct=$(q "SELECT count(*) FROM (SELECT DISTINCT bioid, att_date FROM attendance_read) d")
dtr=$(q "SELECT count(*) FROM data_dtr")
dtr_distinct=$(q "SELECT count(*) FROM (SELECT DISTINCT employeeid, att_dates FROM data_dtr) d")
dtr_expected=$(q "SELECT sum(extract(day FROM (date_trunc('month', m) + interval '1 month - 1 day')))::int * $EMPLOYEES
  FROM (SELECT DISTINCT date_trunc('month', att_date) AS m FROM attendance_read) x")
deadlocks=$(grep -c 'deadlock detected' "$WORK/pg/server.log" || true)
printf '\npunches stored: %s (expected %s), distinct: %s\n' "$punches" "$expected" "$distinct"
printf 'DTR rows: %s (expected %s for %s employees), distinct days: %s\n' "$dtr" "$dtr_expected" "$EMPLOYEES" "$dtr_distinct"
printf 'deadlocks reported by the server: %s\n' "$deadlocks"
[ "$punches" -eq "$expected" ] && [ "$punches" -eq "$distinct" ] && [ "$dtr" -eq "$dtr_expected" ] &&
  [ "$dtr" -eq "$dtr_distinct" ] && [ "$deadlocks" -eq 0 ] || failed=1
[ $failed -eq 0 ] && printf 'load: every process ended with status 0; nothing lost, nothing twice\n' ||
  printf 'load: FAILED\n'
exit $failed
