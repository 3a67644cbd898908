# Sourced by run.sh: starts one terminal simulator (zksim) per terminal row of
# the demo on loopback, each preloaded on its first start (and whenever the
# demo database holds no punch) with a month of punches (the previous calendar
# month, or DEMO_PUNCH_MONTH=YYYY-MM) for the bio IDs of its office's
# employees, each with two fingerprint templates and a face. A spare
# simulator on port 43703 (DEMO_SPARE_PORT; unless a row names that port)
# holds the punches of the employees whose office has no terminal row yet,
# for a clerk to register under "Devices". State in var/zksim/, pid files in
# var/run/ (./run.sh --stop ends them), output in var/zksim/PORT.log.

spare_port=${DEMO_SPARE_PORT:-43703}
[[ $spare_port =~ ^[0-9]+$ ]] || die "DEMO_SPARE_PORT must be a port number"
demo_month=${DEMO_PUNCH_MONTH:-$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m)}
demo_weekdays=$(/usr/bin/python3 -c "
import calendar; y, m = map(int, '$demo_month'.split('-'))
print(sum(1 for d in range(1, calendar.monthrange(y, m)[1] + 1) if calendar.weekday(y, m, d) < 5))") ||
  die "DEMO_PUNCH_MONTH must be YYYY-MM"
mkdir -p "$VAR/zksim"
# A demo database that holds no punch yet gets its terminals filled afresh: a
# state file kept from an earlier demo holds a log that was downloaded (and
# cleared) into a database that is gone.
refill=0
[ "$(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tAc 'SELECT count(*) FROM attendance_read')" = 0 ] && refill=1
while IFS='|' read -r port ids; do
  [ -n "$port" ] || continue
  pidfile=$VAR/run/zksim-$port.pid
  if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    [ $refill -eq 1 ] || continue
    pid=$(cat "$pidfile")
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  log "starting the terminal simulator on 127.0.0.1:$port"
  args=(--port "$port" --state "$VAR/zksim/$port.json")
  [ $refill -eq 1 ] && args+=(--reset)
  if [ -n "$ids" ]; then
    people=$(tr ',' '\n' <<<"$ids" | wc -l)
    count=$((people * 4 * demo_weekdays))
    args+=(--user-ids "$ids" --punches "$count" --month "$demo_month" --templates)
  fi
  nohup "$BIN/zksim" "${args[@]}" >"$VAR/zksim/$port.log" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 50); do
    grep -q 'listening' "$VAR/zksim/$port.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'listening' "$VAR/zksim/$port.log" || die "the simulator on port $port did not start: $(cat "$VAR/zksim/$port.log")"
done < <(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tA -c "
  SELECT d.zkteco_port, coalesce(string_agg(b.bioid, ',' ORDER BY b.bio_number), '')
  FROM zkteco_devices d LEFT JOIN bioemp_profile b ON b.officeid = d.officeid
  WHERE d.zkteco_ipadd IN ('127.0.0.1', 'localhost')
  GROUP BY d.zkteco_port
  UNION ALL
  SELECT $spare_port, coalesce(string_agg(b.bioid, ',' ORDER BY b.bio_number), '')
  FROM bioemp_profile b
  WHERE b.bio_number IS NOT NULL AND NOT EXISTS (SELECT 1 FROM zkteco_devices d WHERE d.officeid = b.officeid)
  HAVING NOT EXISTS (SELECT 1 FROM zkteco_devices WHERE zkteco_port = $spare_port)
  ORDER BY 1")

# The terminal protocol is built into Orvanta here: mark the terminal software
# as present so that the screens that talk to terminals are enabled.
grep -qi '^zkteco=' "$SETTINGS" || sed -i '/^\[upControl\]/a zkteco=1' "$SETTINGS"
